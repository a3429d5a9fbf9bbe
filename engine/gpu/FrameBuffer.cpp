// Framebuffer binding and attachments, and the render-texture helper.
#include "engine/gpu/FrameBuffer.h"

#include "engine/gpu/GlContext.h"

#include <utility>

namespace nolvar {

FrameBuffer::~FrameBuffer()
{
    textures.clear();
    renderBuffers.clear();
    if (id != 0 && GlContext::isCurrent())
        glDeleteFramebuffers(1, &id);
}

void FrameBuffer::bind(GLenum bindingTarget)
{
    target = bindingTarget;
    Bindable::bind();
}

void FrameBuffer::unbind(GLenum bindingTarget)
{
    target = bindingTarget;
    Bindable::unbind();
}

void FrameBuffer::attachTexture(GLenum attachment, std::shared_ptr<Texture> texture, GLenum textureTarget,
                                GLint level)
{
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, textureTarget, texture->id, level);
    renderBuffers.erase(attachment);
    textures[attachment] = std::move(texture);
}

void FrameBuffer::detachTexture(GLenum attachment)
{
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, 0, 0, 0);
    textures.erase(attachment);
}

void FrameBuffer::attachRenderBuffer(std::shared_ptr<RenderBuffer> renderBuffer)
{
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderBuffer->id);
    textures.erase(GL_DEPTH_ATTACHMENT);
    renderBuffers[GL_DEPTH_ATTACHMENT] = std::move(renderBuffer);
}

std::shared_ptr<FrameBuffer> FrameBuffer::scratch()
{
    static const std::shared_ptr<FrameBuffer> shared = std::make_shared<FrameBuffer>();
    return shared;
}

GLenum FrameBuffer::bindTarget()
{
    glBindFramebuffer(target, id);
    return target;
}

GLenum FrameBuffer::unbindTarget()
{
    glBindFramebuffer(target, 0);
    return target;
}

void FrameBuffer::generate()
{
    glGenFramebuffers(1, &id);
}

std::shared_ptr<Texture> createRenderTexture(GLsizei width, GLsizei height)
{
    return createRenderTexture(width, height, GL_RGBA, GL_RGBA);
}

std::shared_ptr<Texture> createRenderTexture(GLsizei width, GLsizei height, GLint internalFormat, GLenum format)
{
    auto texture = std::make_shared<Texture>(GL_TEXTURE_2D);
    Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
    texture->format = format;
    texture->countUpload();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    Texture::setActiveUnit(GL_TEXTURE0);
    texture->unbind();
    return texture;
}

} // namespace nolvar
