// Vertex-array name handling.
#include "engine/gpu/VertexArray.h"

#include "engine/gpu/GlContext.h"

namespace nolvar {

VertexArray::~VertexArray()
{
    // Only a generated name is deleted, and only while GlContext reports a current context;
    // otherwise the destructor makes no GL call at all.
    if (id != 0 && GlContext::isCurrent())
        glDeleteVertexArrays(1, &id);
}

void VertexArray::ensureGenerated()
{
    if (id == 0)
        glGenVertexArrays(1, &id);
}

void VertexArray::bind()
{
    ensureGenerated();
    glBindVertexArray(id);
}

void VertexArray::unbind()
{
    glBindVertexArray(0);
}

} // namespace nolvar
