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

// How an empty texture to render into is laid out and sampled. The defaults
// give an RGBA colour texture of unsigned bytes, filtered linearly and
// clamped to its edges.
struct RenderTextureLayout {
    GLint internalFormat = GL_RGBA; // GL_RGBA8, GL_R32F, GL_DEPTH_COMPONENT24, ...
    GLenum format = GL_RGBA;        // pixel format of the level-0 image (GL_RED, GL_DEPTH_COMPONENT, ...)
    GLenum type = GL_UNSIGNED_BYTE; // pixel type of the level-0 image (GL_FLOAT, GL_UNSIGNED_INT, ...)
    GLenum target = GL_TEXTURE_2D;  // or GL_TEXTURE_CUBE_MAP, which gets all six faces
    GLint filter = GL_LINEAR;       // minification and magnification; no mipmaps are made
    GLint wrap = GL_CLAMP_TO_EDGE;  // on every axis
};

// A texture of `width` x `height` pixels (per face, for a cube map) with a
// level-0 image and no data, ready to attach to a framebuffer.
std::shared_ptr<Texture> createRenderTexture(GLsizei width, GLsizei height, const RenderTextureLayout& layout = {});

// Gives `texture` (of `layout.target`, owned by a shared pointer) what
// `createRenderTexture` gives a new one, so a large target can be handed
// out at load and get its storage only when it is first drawn into.
void allocateRenderTexture(Texture& texture, GLsizei width, GLsizei height, const RenderTextureLayout& layout = {});

// A framebuffer with `color` at colour attachment 0 and `depth` as its depth
// buffer; either may be empty.
std::shared_ptr<FrameBuffer> makeFrameBuffer(std::shared_ptr<Texture> color, std::shared_ptr<RenderBuffer> depth);

// What a scene draws its 3D picture into before its passes: a colour texture
// (laid out as `color` says) and a 32-bit depth buffer of one size in one
// framebuffer.
struct SceneTarget {
    std::shared_ptr<Texture> color;
    std::shared_ptr<RenderBuffer> depth;
    std::shared_ptr<FrameBuffer> frameBuffer;
};
SceneTarget makeSceneTarget(GLsizei width, GLsizei height, const RenderTextureLayout& color = {});

} // namespace nolvar
