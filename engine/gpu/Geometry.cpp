// Vertex-array building, drawing and bounds of a geometry.
#include "engine/gpu/Geometry.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <utility>

namespace nolvar {
namespace {

// Position of vertex `index` from up to three float components.
glm::vec3 readPosition(const AttributeIterator& positions, std::size_t index, std::size_t components)
{
    // Components not read stay 0: a two-component position gets z = 0.
    glm::vec3 position{0.0f};
    for (std::size_t c = 0; c < components; ++c)
        position[static_cast<glm::length_t>(c)] = positions.read<float>(index, c);
    return position;
}

const void* byteOffset(int offset)
{
    // With a buffer bound, GL reads these pointer arguments as byte offsets into it.
    return reinterpret_cast<const void*>(static_cast<std::intptr_t>(offset));
}

// Draws from a feedback object need entry points beyond OpenGL 3.3; a driver
// without them gets one line per entry point and draws nothing there.
template <typename Function>
bool available(Function entryPoint, const char* what)
{
    if (entryPoint)
        return true;
    // Keyed by description, so each missing entry point is reported once per process.
    static std::set<std::string> reported;
    if (reported.insert(what).second)
        std::cerr << "Geometry::draw: the driver lacks " << what << "; those draws are skipped" << std::endl;
    return false;
}

} // namespace

Bounds computeBounds(const std::byte* data, std::size_t bufferBytes, const VertexAttribute& attribute,
                     int vertexCount)
{
    Bounds bounds;
    // A read map of a buffer without a copy gives null data, which lands here with empty bounds.
    if (!data || vertexCount <= 0)
        return bounds;
    AttributeIterator positions(data, attribute);
    // Only x, y, z are read: a four-component position ignores w, and a negative size reads
    // nothing.
    std::size_t components = static_cast<std::size_t>(std::clamp(attribute.size, 0, 3));
    std::size_t readable = 0;
    // Counts leading vertices whose position the iterator reports as fitting inside `bufferBytes`.
    // Vertices after the first that does not fit are never read.
    while (readable < static_cast<std::size_t>(vertexCount)
           && positions.fits(readable, components * sizeof(float), bufferBytes))
        ++readable;
    if (readable == 0)
        return bounds;
    for (std::size_t i = 0; i < readable; ++i) {
        glm::vec3 position = readPosition(positions, i, components);
        bounds.min = glm::min(bounds.min, position);
        bounds.max = glm::max(bounds.max, position);
    }
    // The centre is the box's middle, not the mean of the points. Positions (0,0,0) and (2,0,0)
    // give centre (1,0,0) and radius 1.
    bounds.center = (bounds.min + bounds.max) * 0.5f;
    float largestSquared = 0.0f;
    // A second pass is needed because the centre depends on the whole box.
    for (std::size_t i = 0; i < readable; ++i) {
        glm::vec3 fromCenter = readPosition(positions, i, components) - bounds.center;
        largestSquared = std::max(largestSquared, glm::dot(fromCenter, fromCenter));
    }
    bounds.radius = std::sqrt(largestSquared);
    return bounds;
}

void Geometry::setVertices(const VertexAttribute& attribute, int count, bool trackAsPosition,
                           std::shared_ptr<Buffer> buffer)
{
    vertexCount = count;
    // The counter starts at 1, so 0 never equals any buffer's serial and marks the bounds as
    // stale.
    boundsSerial = 0;
    if (trackAsPosition) {
        positionLocation = static_cast<int>(attribute.location);
        positionBuffer = buffer;
        positionAttribute = attribute;
    }
    setAttribute(attribute, std::move(buffer));
}

void Geometry::setAttribute(const VertexAttribute& attribute, std::shared_ptr<Buffer> buffer)
{
    // Replaces any source at the same location. The vertex array is rebuilt on the next draw.
    attributes[attribute.location] = AttributeSource{std::move(buffer), attribute};
    vertexArrayValid = false;
}

void Geometry::setIndices(std::shared_ptr<IndexBuffer> indices)
{
    indexBuffer = std::move(indices);
    vertexArrayValid = false;
    // Indices are 32-bit, so a 24-byte buffer holds 6. Without indices the count is -1, and the
    // default draw uses the vertex count, with -1 drawing 0.
    indexCount = indexBuffer ? static_cast<int>(indexBuffer->size / 4) : -1;
    drawCall.count = indexBuffer ? indexCount : std::max(vertexCount, 0);
}

std::shared_ptr<Buffer> Geometry::getAttributeBuffer(int location) const
{
    // Checked first, so the tracked position buffer answers for its location even after
    // `setAttribute` replaces that entry.
    if (location == positionLocation)
        return positionBuffer;
    auto entry = attributes.find(static_cast<GLuint>(location));
    return entry != attributes.end() ? entry->second.buffer : nullptr;
}

void Geometry::updateVertexArray()
{
    vertexArray.bind();
    for (const auto& [location, source] : attributes) {
        const VertexAttribute& attribute = source.attribute;
        // glVertexAttribPointer records whatever buffer is bound to GL_ARRAY_BUFFER, so each
        // source is bound just before its pointer is set.
        source.buffer->bind();
        glVertexAttribPointer(location, attribute.size, attribute.type, attribute.normalized ? GL_TRUE : GL_FALSE,
                              attribute.stride, byteOffset(attribute.offset));
        glVertexAttribDivisor(location, attribute.divisor);
        glEnableVertexAttribArray(location);
    }
    // The GL_ARRAY_BUFFER binding is not vertex-array state, so clearing it here leaves the
    // recorded pointers in place.
    Buffer::unbindTarget(GL_ARRAY_BUFFER);
    // The element-array binding is state of the vertex array: bind the index
    // buffer while it is bound, and unbind the index buffer only after it.
    if (indexBuffer)
        indexBuffer->bind();
    VertexArray::unbind();
    if (indexBuffer)
        Buffer::unbindTarget(GL_ELEMENT_ARRAY_BUFFER);
    vertexArrayValid = true;
}

void Geometry::draw(const DrawCall& call)
{
    // -1 marks a geometry with no vertices, and drawing it does nothing.
    if (vertexCount == -1)
        return;
    if (!vertexArrayValid)
        updateVertexArray();
    vertexArray.bind();
    // The observer sees each call before GL does, including calls that are then skipped.
    if (drawObserver)
        drawObserver(call, indexBuffer != nullptr);
    if (indexBuffer)
        drawIndexed(call);
    else
        drawArrays(call);
    VertexArray::unbind();
}

void Geometry::draw()
{
    draw(drawCall);
}

void Geometry::drawIndexed(const DrawCall& call)
{
    // An instance count of 0 or 1 takes the plain call. Here `first` is a byte offset into the
    // indices: 12 skips three.
    if (call.instanceCount < 2)
        glDrawElements(call.mode, call.count, GL_UNSIGNED_INT, byteOffset(call.first));
    else
        glDrawElementsInstanced(call.mode, call.count, GL_UNSIGNED_INT, byteOffset(call.first), call.instanceCount);
}

void Geometry::drawArrays(const DrawCall& call)
{
    if (call.instanceCount < 2) {
        // A feedback draw uses the captured vertex count and ignores `first` and `count`.
        if (!call.feedback)
            glDrawArrays(call.mode, call.first, call.count);
        else if (available(glDrawTransformFeedback, "glDrawTransformFeedback (OpenGL 4.0 or ARB_transform_feedback2)"))
            glDrawTransformFeedback(call.mode, call.feedback->id);
    } else if (call.feedback) {
        if (available(glDrawTransformFeedbackInstanced,
                      "glDrawTransformFeedbackInstanced (OpenGL 4.2 or ARB_transform_feedback_instanced)"))
            glDrawTransformFeedbackInstanced(call.mode, call.feedback->id, call.instanceCount);
    } else {
        glDrawArraysInstanced(call.mode, call.first, call.count, call.instanceCount);
    }
}

void Geometry::updateBounds()
{
    // Marks the bounds current so they are not recomputed from contents that have no CPU copy.
    if (positionBuffer && !positionBuffer->data && !positionBuffer->keepsCopy && vertexCount != -1) {
        // Contents the GPU writes, without a CPU copy: the bounds taken from
        // the last copy stand.
        boundsSerial = positionBuffer->serial;
        return;
    }
    // Cleared first, so a geometry without vertices or a position buffer ends with empty bounds.
    storeBounds(Bounds{});
    if (vertexCount == -1 || !positionBuffer)
        return;
    // `map` rebinds GL_ARRAY_BUFFER, so the previous binding is saved. When there was none, the
    // position buffer stays bound.
    std::shared_ptr<Buffer> previous = Buffer::current(GL_ARRAY_BUFFER);
    const auto* data = static_cast<const std::byte*>(positionBuffer->map(GL_READ_ONLY));
    storeBounds(computeBounds(data, static_cast<std::size_t>(positionBuffer->size), positionAttribute, vertexCount));
    // A read map uploads nothing, so the buffer's serial is unchanged and the next line records it
    // as the serial these bounds match.
    positionBuffer->unmap();
    boundsSerial = positionBuffer->serial;
    if (previous)
        previous->bind();
}

void Geometry::storeBounds(const Bounds& bounds)
{
    boundsMin = bounds.min;
    boundsMax = bounds.max;
    center = bounds.center;
    radius = bounds.radius;
}

} // namespace nolvar
