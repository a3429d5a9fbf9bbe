// GL framebuffer objects that keep their attachments alive.
//
// Everything the show draws goes first into an off-screen framebuffer. A
// `FrameBuffer` remembers the texture or renderbuffer at each attachment point
// so attachments live as long as they are attached. Attaching acts on the
// framebuffer bound to GL_FRAMEBUFFER: callers `bind` first. Completeness is
// not checked; an incomplete framebuffer renders nothing, as GL defines.
#pragma once

#include "engine/gpu/Bindable.h"
#include "engine/gpu/RenderBuffer.h"
#include "engine/gpu/Texture.h"

#include <map>
#include <memory>

namespace nolvar {

class FrameBuffer : public Bindable<FrameBuffer, 3> {
public:
    static constexpr std::array<GLenum, 3> bindingTargets{GL_FRAMEBUFFER, GL_DRAW_FRAMEBUFFER,
                                                          GL_READ_FRAMEBUFFER};

    GLenum target = GL_FRAMEBUFFER;                               // target of the last bind/unbind
    std::map<GLenum, std::shared_ptr<Texture>> textures;          // by attachment point
    std::map<GLenum, std::shared_ptr<RenderBuffer>> renderBuffers; // by attachment point

    ~FrameBuffer() override;

    // Binds this framebuffer (generating it first) to `bindingTarget`.
    void bind(GLenum bindingTarget = GL_FRAMEBUFFER);
    // Binds framebuffer 0 (the window) to `bindingTarget`.
    void unbind(GLenum bindingTarget = GL_FRAMEBUFFER);

    // Attaches level `level` of `texture` (`textureTarget` names a cube face
    // for cube maps) at `attachment`, replacing what was attached there.
    void attachTexture(GLenum attachment, std::shared_ptr<Texture> texture, GLenum textureTarget = GL_TEXTURE_2D,
                       GLint level = 0);
    // Removes the texture at `attachment`.
    void detachTexture(GLenum attachment);
    // Attaches `renderBuffer` as the depth buffer.
    void attachRenderBuffer(std::shared_ptr<RenderBuffer> renderBuffer);

    // The framebuffer shared by passes that only need somewhere to attach
    // their target; the same object on every call.
    static std::shared_ptr<FrameBuffer> scratch();

protected:
    GLenum bindTarget() override;
    GLenum unbindTarget() override;
    void generate() override;
};

// An RGBA8 colour texture of `width` x `height` pixels without mipmaps, linear
// filtering and clamped to its edges, ready to render into.
std::shared_ptr<Texture> createRenderTexture(GLsizei width, GLsizei height);
// The same with another colour format (unsigned bytes), e.g. GL_RGB8 from GL_RGB.
std::shared_ptr<Texture> createRenderTexture(GLsizei width, GLsizei height, GLint internalFormat, GLenum format);

} // namespace nolvar
