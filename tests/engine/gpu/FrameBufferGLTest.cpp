// Framebuffers on a real context: rendering into a texture and reading it
// back, attachment bookkeeping, the render-target helpers and the scratch
// framebuffer.
#include "engine/gpu/FrameBuffer.h"
#include "tests/support/GlTest.h"

#include <array>
#include <cstdint>

using namespace nolvar;

namespace {

// Queries whichever framebuffer is bound to GL_FRAMEBUFFER. The -1 start shows up when GL rejects
// the query.
GLint attachmentParameter(GLenum attachment, GLenum parameter)
{
    GLint value = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, parameter, &value);
    return value;
}

std::array<std::uint8_t, 4> pixelAt(GLint x, GLint y)
{
    std::array<std::uint8_t, 4> rgba{};
    // Reads from the bound read framebuffer's read buffer; rows count from the bottom.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

class FrameBufferGLTest : public GlTest {
protected:
    void TearDown() override
    {
        // unbind is an instance method, so a throwaway framebuffer is made just to return
        // GL_FRAMEBUFFER to the window before the next test.
        std::make_shared<FrameBuffer>()->unbind();
        GlTest::TearDown();
    }
};

} // namespace

TEST_F(FrameBufferGLTest, RendersIntoAnAttachedTexture)
{
    auto texture = createRenderTexture(4, 2);
    auto framebuffer = std::make_shared<FrameBuffer>();
    framebuffer->bind();
    EXPECT_EQ(FrameBuffer::current(GL_FRAMEBUFFER), framebuffer);
    framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, texture);
    framebuffer->attachRenderBuffer(createDepthRenderBuffer(4, 2));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // The viewport is set to the texture's 4×2 size before clearing.
    glViewport(0, 0, 4, 2);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_NO_GL_ERROR();
    // (3, 1) is the top-right texel, so the clear covered the whole texture. Green 0.5 × 255 =
    // 127.5 is stored as 128.
    EXPECT_EQ(pixelAt(3, 1), (std::array<std::uint8_t, 4>{255, 128, 0, 255}));

    framebuffer->unbind();
    GLint window = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &window);
    EXPECT_EQ(window, 0);
    EXPECT_EQ(FrameBuffer::current(GL_FRAMEBUFFER), nullptr);

    // 4 bytes RGBA × 4 texels wide × 2 high = 32 bytes.
    std::array<std::uint8_t, 4 * 4 * 2> texels{};
    texture->bind();
    // Reading level 0 of the texture itself, after unbinding the framebuffer, shows the clear
    // landed in the texture's storage.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    texture->unbind();
    EXPECT_EQ(texels[0], 255);
    EXPECT_EQ(texels[1], 128);
    EXPECT_NO_GL_ERROR();
}

TEST_F(FrameBufferGLTest, RenderTextureIsLinearClampedRgbaWithoutMipmaps)
{
    int before = Texture::uploadCount();
    auto texture = createRenderTexture(8, 8);
    EXPECT_EQ(texture->format, static_cast<GLenum>(GL_RGBA));
    // A 2D render texture takes exactly one upload.
    EXPECT_EQ(texture->serial, before + 1);
    texture->bind();
    GLint minFilter = 0, wrapS = 0, wrapT = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    texture->unbind();
    EXPECT_EQ(minFilter, GL_LINEAR) << "a texture without mipmaps needs a filter that ignores them";
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);

    // A 0×0 size still produces a GL name and no GL error.
    auto empty = createRenderTexture(0, 0);
    EXPECT_NE(empty->id, 0u);
    EXPECT_NO_GL_ERROR();
}

// Each layout must reach GL as asked: the image's format on every face, the
// sampling state, the upload count, and a texture a framebuffer accepts.
TEST_F(FrameBufferGLTest, RenderTextureLayoutsReachGlAndCanBeRenderedInto)
{
    struct Case {
        const char* what;
        RenderTextureLayout layout;
        GLenum attachment;
        // The number of images the texture has: 1 for 2D, 6 for a cube map, one per face.
        int images;
    };
    // Fields left out of the designated initializers keep the layout's defaults; the third case
    // relies on the default format and type.
    const Case cases[] = {
        {"float red", {.internalFormat = GL_R32F, .format = GL_RED, .type = GL_FLOAT}, GL_COLOR_ATTACHMENT0, 1},
        {"depth",
         {.internalFormat = GL_DEPTH_COMPONENT24, .format = GL_DEPTH_COMPONENT, .type = GL_UNSIGNED_INT},
         GL_DEPTH_ATTACHMENT, 1},
        {"nearest, repeated", {.internalFormat = GL_RGBA8, .filter = GL_NEAREST, .wrap = GL_REPEAT},
         GL_COLOR_ATTACHMENT0, 1},
        {"float cube",
         {.internalFormat = GL_R32F, .format = GL_RED, .type = GL_FLOAT, .target = GL_TEXTURE_CUBE_MAP},
         GL_COLOR_ATTACHMENT0, 6},
    };
    auto framebuffer = std::make_shared<FrameBuffer>();
    framebuffer->bind();
    for (const Case& c : cases) {
        const RenderTextureLayout& layout = c.layout;
        const int before = Texture::uploadCount();
        auto texture = createRenderTexture(4, 4, layout);
        EXPECT_EQ(texture->target, layout.target) << c.what;
        EXPECT_EQ(texture->format, layout.format) << c.what;
        EXPECT_EQ(texture->serial, before + c.images) << c.what << ": one upload per image";

        texture->bind();
        // The six cube faces are consecutive enums starting at POSITIVE_X, so firstImage + image
        // walks them all. A 2D texture has its one image at GL_TEXTURE_2D.
        const GLenum firstImage = layout.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D;
        for (int image = 0; image < c.images; ++image) {
            GLint internalFormat = 0, width = 0;
            glGetTexLevelParameteriv(firstImage + image, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
            glGetTexLevelParameteriv(firstImage + image, 0, GL_TEXTURE_WIDTH, &width);
            EXPECT_EQ(internalFormat, layout.internalFormat) << c.what << ", image " << image;
            EXPECT_EQ(width, 4) << c.what << ", image " << image;
        }
        for (GLenum parameter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) {
            GLint filter = 0;
            glGetTexParameteriv(layout.target, parameter, &filter);
            EXPECT_EQ(filter, layout.filter) << c.what;
        }
        // The R axis is checked for 2D textures too, so the helper has to set wrap on all three
        // axes, not only the ones a 2D lookup uses.
        for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
            GLint wrap = 0;
            glGetTexParameteriv(layout.target, axis, &wrap);
            EXPECT_EQ(wrap, layout.wrap) << c.what;
        }
        texture->unbind();

        // A framebuffer with only a depth attachment draws and reads no colour.
        const GLenum colorBuffer = c.attachment == GL_DEPTH_ATTACHMENT ? GL_NONE : GL_COLOR_ATTACHMENT0;
        // Otherwise the default colour draw and read buffers name an empty attachment, and the
        // depth-only case would be reported incomplete.
        glDrawBuffer(colorBuffer);
        glReadBuffer(colorBuffer);
        // Attaches the last image: the sixth face for the cube, the texture itself for 2D.
        framebuffer->attachTexture(c.attachment, texture, firstImage + c.images - 1);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE)) << c.what;
        // Detaching each time leaves the attachment point empty for the next case. Without it, the
        // depth texture would stay attached beside later colour ones.
        framebuffer->detachTexture(c.attachment);
        EXPECT_NO_GL_ERROR() << c.what;
    }
}

TEST_F(FrameBufferGLTest, AttachingAtTheSamePointReleasesThePreviousTexture)
{
    auto framebuffer = std::make_shared<FrameBuffer>();
    auto first = createRenderTexture(2, 2);
    std::weak_ptr<Texture> watch = first;
    framebuffer->bind();
    // The framebuffer's record becomes the only owner; `watch` is weak.
    framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, std::move(first));
    EXPECT_FALSE(watch.expired()) << "an attached texture lives while attached";
    auto second = createRenderTexture(2, 2);
    framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, second);
    EXPECT_TRUE(watch.expired());
    // Attachments are kept per attachment point, so the replacement leaves one entry.
    EXPECT_EQ(framebuffer->textures.size(), 1u);
    EXPECT_EQ(attachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(second->id));

    framebuffer->detachTexture(GL_COLOR_ATTACHMENT0);
    EXPECT_TRUE(framebuffer->textures.empty());
    EXPECT_EQ(attachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    EXPECT_NO_GL_ERROR();
}

TEST_F(FrameBufferGLTest, TheDepthAttachmentHoldsEitherARenderbufferOrATexture)
{
    auto framebuffer = std::make_shared<FrameBuffer>();
    framebuffer->bind();
    auto depthTexture = std::make_shared<Texture>(GL_TEXTURE_2D);
    depthTexture->bind();
    // Allocated by hand with a 32-bit depth format, not through createRenderTexture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32, 2, 2, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    depthTexture->unbind();
    framebuffer->attachTexture(GL_DEPTH_ATTACHMENT, depthTexture);

    auto depthBuffer = createDepthRenderBuffer(2, 2);
    // A renderbuffer at the depth point removes the texture entry there; the attachTexture at 630
    // removes the renderbuffer entry in turn.
    framebuffer->attachRenderBuffer(depthBuffer);
    EXPECT_EQ(attachmentParameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_RENDERBUFFER);
    EXPECT_EQ(framebuffer->renderBuffers.at(GL_DEPTH_ATTACHMENT), depthBuffer);
    EXPECT_EQ(framebuffer->textures.count(GL_DEPTH_ATTACHMENT), 0u) << "the texture is no longer attached";

    framebuffer->attachTexture(GL_DEPTH_ATTACHMENT, depthTexture);
    EXPECT_EQ(framebuffer->renderBuffers.count(GL_DEPTH_ATTACHMENT), 0u);

    // The renderbuffer is bound directly in GL just for this query and unbound again.
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer->id);
    GLint depthBits = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &depthBits);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // The driver may give more than 24 bits, so only a lower bound is checked.
    EXPECT_GE(depthBits, 24);
    EXPECT_NO_GL_ERROR();
}

TEST_F(FrameBufferGLTest, ScratchIsOneFramebufferForEveryCaller)
{
    auto scratch = FrameBuffer::scratch();
    ASSERT_NE(scratch, nullptr);
    // Each call returns the same instance.
    EXPECT_EQ(FrameBuffer::scratch(), scratch);
    scratch->bind();
    // The name is checked after bind, which holds whether it is made at creation or on first bind.
    EXPECT_NE(scratch->id, 0u);
    scratch->unbind();
    EXPECT_NO_GL_ERROR();
}
