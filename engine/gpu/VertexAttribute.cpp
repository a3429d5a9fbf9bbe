// Component widths and the attribute reader.
#include "engine/gpu/VertexAttribute.h"

namespace nolvar {

std::size_t componentWidth(GLenum type)
{
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT: return 4;
    case GL_DOUBLE: return 8;
    // Unknown types give 0, so a zero-stride attribute of such a type has step 0 and every index
    // reads element 0.
    default: return 0;
    }
}

// A zero stride means packed elements: 3 GL_FLOAT components step 3 × 4 = 12 bytes.
AttributeIterator::AttributeIterator(const std::byte* base, const VertexAttribute& attribute)
    : base(base),
      startOffset(static_cast<std::size_t>(attribute.offset)),
      elementStep(attribute.stride != 0 ? static_cast<std::size_t>(attribute.stride)
                                        : static_cast<std::size_t>(attribute.size) * componentWidth(attribute.type))
{
}

bool AttributeIterator::fits(std::size_t index, std::size_t readBytes, std::size_t bufferBytes) const
{
    // E.g. offset 8, step 12, index 2 and readBytes 12 give end 44, which fits a 44-byte copy
    // exactly.
    std::size_t end = startOffset + index * elementStep + readBytes;
    return end <= bufferBytes;
}

} // namespace nolvar
