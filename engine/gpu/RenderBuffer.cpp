// Renderbuffer names and depth renderbuffer storage.
#include "engine/gpu/RenderBuffer.h"

#include "engine/gpu/GlContext.h"

namespace nolvar {

// The name is deleted only while a GL context is current; otherwise no GL call is made.
RenderBuffer::~RenderBuffer()
{
    if (id != 0 && GlContext::isCurrent())
        glDeleteRenderbuffers(1, &id);
}

void RenderBuffer::ensureGenerated()
{
    // An existing name is kept, so calling this twice still gives one renderbuffer.
    if (id == 0)
        glGenRenderbuffers(1, &id);
}

std::shared_ptr<RenderBuffer> createDepthRenderBuffer(GLsizei width, GLsizei height)
{
    auto renderBuffer = std::make_shared<RenderBuffer>();
    renderBuffer->ensureGenerated();
    glBindRenderbuffer(GL_RENDERBUFFER, renderBuffer->id);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32, width, height);
    renderBuffer->storage.set(textureBytes(GL_DEPTH_COMPONENT32, width, height, 1, false));
    // Unbinding right away matters because the class keeps no binding cache.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return renderBuffer;
}

} // namespace nolvar
