// Mesh attribute setters over the geometry.
#include "engine/gpu/Mesh.h"

#include <utility>

namespace nolvar {
namespace {

// Every attribute the setters below build is GL_FLOAT, with `size` components per vertex at
// `stride` bytes apart starting `offset` bytes into the buffer.
VertexAttribute floatAttribute(GLuint location, GLint size, GLsizei stride, int offset)
{
    return VertexAttribute{location, size, GL_FLOAT, false, stride, offset, 0};
}

} // namespace

void Mesh::updateVertexArray()
{
    geometry->updateVertexArray();
}

void Mesh::draw()
{
    geometry->draw();
}

void Mesh::setPositions(std::shared_ptr<VertexBuffer> buffer, GLsizei stride, int offset, int vertexCount,
                        GLuint location)
{
    // Passing true makes these positions the source of the geometry's bounds, which turn stale
    // until the culler recomputes them.
    geometry->setVertices(floatAttribute(location, 4, stride, offset), vertexCount, true, std::move(buffer));
    positionLocation = static_cast<int>(location);
    // This resets the default draw count to the vertex count even when an index buffer is set,
    // which is why setIndices, which sets the count to the index count, has to come after.
    geometry->drawCall.count = vertexCount;
}

void Mesh::setNormals(std::shared_ptr<VertexBuffer> buffer, GLsizei stride, int offset, GLuint location)
{
    geometry->setAttribute(floatAttribute(location, 4, stride, offset), std::move(buffer));
    normalLocation = static_cast<int>(location);
}

void Mesh::setTangents(std::shared_ptr<VertexBuffer> buffer, GLsizei stride, int offset, GLuint location)
{
    geometry->setAttribute(floatAttribute(location, 4, stride, offset), std::move(buffer));
    tangentLocation = static_cast<int>(location);
}

void Mesh::setColors(std::shared_ptr<VertexBuffer> buffer, GLsizei stride, int offset, GLuint location)
{
    geometry->setAttribute(floatAttribute(location, 4, stride, offset), std::move(buffer));
    colorLocation = static_cast<int>(location);
}

void Mesh::setTexCoords(std::shared_ptr<VertexBuffer> buffer, GLsizei stride, int offset, unsigned set,
                        GLuint location)
{
    geometry->setAttribute(floatAttribute(location, 2, stride, offset), std::move(buffer));
    // A second call for the same set replaces the location recorded for it; texCoordLocation is
    // left as it was.
    texCoordSets[set] = static_cast<int>(location);
}

void Mesh::setAttribute(std::shared_ptr<VertexBuffer> buffer, const VertexAttribute& attribute)
{
    // None of the mesh's location fields change here, so getNormalBuffer and the other getters
    // keep reading their own locations.
    geometry->setAttribute(attribute, std::move(buffer));
}

void Mesh::setIndices(std::shared_ptr<IndexBuffer> indices)
{
    geometry->setIndices(std::move(indices));
}

} // namespace nolvar
