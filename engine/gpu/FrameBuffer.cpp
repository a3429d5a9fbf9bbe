// Framebuffer binding and attachments, and the render-texture helper.
#include "engine/gpu/FrameBuffer.h"

#include "engine/gpu/GlContext.h"

#include <utility>
#include <vector>

namespace nolvar {
namespace {

// The images a texture of `target` holds at one level: the six faces of a
// cube map, else the texture itself.
std::vector<GLenum> imageTargetsOf(GLenum target)
{
    // The cube face enums are consecutive in GL, so the loop yields +X, -X, +Y, -Y, +Z, -Z.
    if (target != GL_TEXTURE_CUBE_MAP)
        return {target};
    std::vector<GLenum> faces;
    for (GLenum face = 0; face < 6; ++face)
        faces.push_back(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
    return faces;
}

} // namespace

FrameBuffer::~FrameBuffer()
{
    // Releases this framebuffer's hold on its attachments before its name is deleted; attachments
    // with no other owner are destroyed here.
    textures.clear();
    renderBuffers.clear();
    if (id != 0 && GlContext::isCurrent())
        glDeleteFramebuffers(1, &id);
}

void FrameBuffer::bind(GLenum bindingTarget)
{
    // Stored for `bindTarget`/`unbindTarget`, which read it to choose the GL binding point.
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
    // This acts on whatever is bound to GL_FRAMEBUFFER, which may not be this object.
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, textureTarget, texture->id, level);
    // Erasing the entry at the same point keeps the two maps from both holding the one attachment.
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
    // Always the depth point, whatever format the renderbuffer has.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderBuffer->id);
    textures.erase(GL_DEPTH_ATTACHMENT);
    renderBuffers[GL_DEPTH_ATTACHMENT] = std::move(renderBuffer);
}

std::shared_ptr<FrameBuffer> FrameBuffer::scratch()
{
    // Created on first call and kept until the program exits, so its destructor can run with no
    // current context.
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

std::shared_ptr<Texture> createRenderTexture(GLsizei width, GLsizei height, const RenderTextureLayout& layout)
{
    auto texture = std::make_shared<Texture>(layout.target);
    allocateRenderTexture(*texture, width, height, layout);
    return texture;
}

void allocateRenderTexture(Texture& texture, GLsizei width, GLsizei height, const RenderTextureLayout& layout)
{
    const GLenum target = layout.target;
    // The texture is bound on unit 0, so this replaces whatever unit 0 had bound.
    Texture::setActiveUnit(GL_TEXTURE0);
    texture.bind();
    for (GLenum imageTarget : imageTargetsOf(target)) {
        // A null pointer reserves the storage without sending any pixels; a cube map takes one
        // call per face.
        glTexImage2D(imageTarget, 0, layout.internalFormat, width, height, 0, layout.format, layout.type, nullptr);
        // A cube map counts six uploads here.
        texture.countUpload();
    }
    texture.format = layout.format;
    // Storage is counted for one image, or for six with a cube map.
    texture.storage.set(
        textureBytes(layout.internalFormat, width, height, static_cast<int>(imageTargetsOf(target).size()), false));
    // Only level 0 exists, so a mipmapping minification filter in `layout` would leave the texture
    // incomplete.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, layout.filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, layout.filter);
    for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(target, axis, layout.wrap);
    texture.unbind();
}

std::shared_ptr<FrameBuffer> makeFrameBuffer(std::shared_ptr<Texture> color, std::shared_ptr<RenderBuffer> depth)
{
    auto frameBuffer = std::make_shared<FrameBuffer>();
    frameBuffer->bind(GL_FRAMEBUFFER);
    if (color)
        frameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, std::move(color));
    if (depth)
        frameBuffer->attachRenderBuffer(std::move(depth));
    // Leaves framebuffer 0 bound to GL_FRAMEBUFFER rather than restoring the earlier binding.
    frameBuffer->unbind(GL_FRAMEBUFFER);
    return frameBuffer;
}

SceneTarget makeSceneTarget(GLsizei width, GLsizei height, const RenderTextureLayout& color)
{
    // The framebuffer is made last because it needs both attachments. The target and the
    // framebuffer's maps then share ownership of them.
    SceneTarget target{createRenderTexture(width, height, color), createDepthRenderBuffer(width, height), nullptr};
    target.frameBuffer = makeFrameBuffer(target.color, target.depth);
    return target;
}

} // namespace nolvar
