// How one vertex attribute is laid out in its buffer, and a reader that walks
// that layout over a buffer's CPU copy (bounds, particle read-back).
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstring>

namespace nolvar {

struct VertexAttribute {
    GLuint location = 0;      // attribute location in the shader
    GLint size = 4;           // components per vertex, 1 to 4
    GLenum type = GL_FLOAT;   // component type
    bool normalized = false;  // passed to glVertexAttribPointer
    GLsizei stride = 0;       // bytes between vertices; 0 means tightly packed
    int offset = 0;           // bytes before the first element
    GLuint divisor = 0;       // instancing divisor, 0 = per vertex

    bool operator==(const VertexAttribute&) const = default;
};

// Bytes of one component of `type`; 0 for a type this layer does not know.
std::size_t componentWidth(GLenum type);

// Element i of an attribute starts at base + offset + i * step, where step is
// the stride, or the packed element size when the stride is 0.
class AttributeIterator {
public:
    AttributeIterator(const std::byte* base, const VertexAttribute& attribute);

    std::size_t step() const { return elementStep; }

    // The first byte of element `index`.
    const std::byte* element(std::size_t index) const { return base + startOffset + index * elementStep; }

    // Whether `readBytes` bytes from element `index` lie inside a copy of
    // `bufferBytes` bytes.
    bool fits(std::size_t index, std::size_t readBytes, std::size_t bufferBytes) const;

    // Component `component` of element `index`, read as a C (floats for
    // GL_FLOAT attributes); safe for unaligned data.
    template <typename C>
    C read(std::size_t index, std::size_t component = 0) const
    {
        C value;
        std::memcpy(&value, element(index) + component * sizeof(C), sizeof(C));
        return value;
    }

private:
    const std::byte* base;   // start of the CPU copy
    std::size_t startOffset; // bytes from base to the first element
    std::size_t elementStep; // bytes from one element to the next
};

} // namespace nolvar
