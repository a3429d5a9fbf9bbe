// The drawable vertex data of one mesh: vertex attributes read from vertex
// buffers, an optional 32-bit index buffer, the vertex-array object built
// from them on demand, a default draw call, and bounds (a box and a sphere)
// computed from the CPU copy of the position buffer.
//
// The vertex array is rebuilt lazily on the first draw after any attribute or
// index change; a plain draw is one bind, one draw call and one unbind. The
// bounds are recomputed by whoever notices that the position buffer's
// `serial` differs from `boundsSerial` (the culler).
#pragma once

#include "engine/gpu/Buffer.h"
#include "engine/gpu/FeedbackObject.h"
#include "engine/gpu/NonCopyable.h"
#include "engine/gpu/VertexArray.h"
#include "engine/gpu/VertexAttribute.h"

#include <glm/vec3.hpp>

#include <cfloat>
#include <functional>
#include <map>
#include <memory>

namespace nolvar {

struct DrawCall {
    GLenum mode = GL_TRIANGLES; // primitive type
    int first = 0;              // first vertex; for indexed drawing the byte offset into the index buffer
    int count = 3;              // vertices or indices to draw
    int instanceCount = 1;      // 1 = not instanced
    // When set (and not indexed), the vertices captured by this object are drawn instead of `count`.
    std::shared_ptr<FeedbackObject> feedback;
};

// An axis-aligned box and the sphere around its centre that holds every vertex.
struct Bounds {
    glm::vec3 min{FLT_MAX};  // box corner
    glm::vec3 max{-FLT_MAX}; // box corner
    glm::vec3 center{0.0f};  // sphere centre = box centre
    float radius = 0.0f;     // sphere radius
};

// The bounds of `vertexCount` positions (x, y, z floats; fewer components read
// as 0) laid out by `attribute` in a CPU copy of `bufferBytes` bytes. Vertices
// that would lie past the end of the copy are left out. No vertex gives the
// empty box (FLT_MAX to -FLT_MAX) with radius 0.
Bounds computeBounds(const std::byte* data, std::size_t bufferBytes, const VertexAttribute& attribute,
                     int vertexCount);

class Geometry : public NonCopyable {
public:
    // Called before every draw when set, with the call and whether it is
    // indexed: tools that record what the show draws (pipeline keys) set it.
    static inline std::function<void(const DrawCall& call, bool indexed)> drawObserver;

    struct AttributeSource {
        std::shared_ptr<Buffer> buffer;
        VertexAttribute attribute;
    };

    int vertexCount = -1;      // vertices of the position data; -1 = nothing to draw
    int indexCount = -1;       // indices in the index buffer; -1 when there is none
    int positionLocation = -1; // location of the position attribute
    std::map<GLuint, AttributeSource> attributes; // by location, ascending
    std::shared_ptr<IndexBuffer> indexBuffer;     // 32-bit indices, may be empty
    DrawCall drawCall;                            // what `draw()` draws
    VertexArray vertexArray;
    bool vertexArrayValid = false; // false after any attribute or index change
    int boundsSerial = 0;          // position buffer serial at the last bounds update; 0 = stale
    glm::vec3 boundsMin{FLT_MAX};
    glm::vec3 boundsMax{-FLT_MAX};
    glm::vec3 center{0.0f};
    float radius = 0.0f;
    std::shared_ptr<Buffer> positionBuffer;
    VertexAttribute positionAttribute;

    ~Geometry() override = default;

    // Sets the vertex count and the attribute; with `trackAsPosition` the
    // attribute also becomes the source of the bounds, which turn stale.
    void setVertices(const VertexAttribute& attribute, int count, bool trackAsPosition,
                     std::shared_ptr<Buffer> buffer);
    // Stores `buffer` and `attribute` at the attribute's location, replacing
    // what was there.
    void setAttribute(const VertexAttribute& attribute, std::shared_ptr<Buffer> buffer);
    // Sets or (with an empty pointer) removes the index buffer; the default
    // draw call then covers every index, or every vertex without indices.
    void setIndices(std::shared_ptr<IndexBuffer> indices);

    std::shared_ptr<Buffer> getAttributeBuffer(int location) const;
    std::shared_ptr<IndexBuffer> getIndexBuffer() const { return indexBuffer; }

    // Rebuilds the vertex-array object from the attributes and index buffer.
    virtual void updateVertexArray();
    // Draws `call` with the vertex array; binds nothing else.
    virtual void draw(const DrawCall& call);
    // Draws `drawCall`.
    virtual void draw();

    // Recomputes the bounds from the position buffer's CPU copy and keeps
    // the GL_ARRAY_BUFFER binding that was recorded before. A position
    // buffer that dropped its copy keeps the bounds it had.
    void updateBounds();

private:
    void drawIndexed(const DrawCall& call);
    void drawArrays(const DrawCall& call);
    void storeBounds(const Bounds& bounds);
};

} // namespace nolvar
