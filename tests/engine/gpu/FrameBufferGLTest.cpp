// Framebuffers on a real context: rendering into a texture and reading it
// back, attachment bookkeeping, the render-target helpers and the scratch
// framebuffer.
#include "engine/gpu/FrameBuffer.h"
#include "tests/support/GlTest.h"

#include <array>
#include <cstdint>

using namespace nolvar;

namespace {

GLint attachmentParameter(GLenum attachment, GLenum parameter)
{
    GLint value = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, parameter, &value);
    return value;
}

std::array<std::uint8_t, 4> pixelAt(GLint x, GLint y)
{
    std::array<std::uint8_t, 4> rgba{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

class FrameBufferGLTest : public GlTest {
protected:
    void TearDown() override
    {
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
    glViewport(0, 0, 4, 2);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_NO_GL_ERROR();
    EXPECT_EQ(pixelAt(3, 1), (std::array<std::uint8_t, 4>{255, 128, 0, 255}));

    framebuffer->unbind();
    GLint window = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &window);
    EXPECT_EQ(window, 0);
    EXPECT_EQ(FrameBuffer::current(GL_FRAMEBUFFER), nullptr);

    std::array<std::uint8_t, 4 * 4 * 2> texels{};
    texture->bind();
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

    auto empty = createRenderTexture(0, 0);
    EXPECT_NE(empty->id, 0u);
    EXPECT_NO_GL_ERROR();
}

TEST_F(FrameBufferGLTest, AttachingAtTheSamePointReleasesThePreviousTexture)
{
    auto framebuffer = std::make_shared<FrameBuffer>();
    auto first = createRenderTexture(2, 2);
    std::weak_ptr<Texture> watch = first;
    framebuffer->bind();
    framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, std::move(first));
    EXPECT_FALSE(watch.expired()) << "an attached texture lives while attached";
    auto second = createRenderTexture(2, 2);
    framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, second);
    EXPECT_TRUE(watch.expired());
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
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32, 2, 2, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    depthTexture->unbind();
    framebuffer->attachTexture(GL_DEPTH_ATTACHMENT, depthTexture);

    auto depthBuffer = createDepthRenderBuffer(2, 2);
    framebuffer->attachRenderBuffer(depthBuffer);
    EXPECT_EQ(attachmentParameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_RENDERBUFFER);
    EXPECT_EQ(framebuffer->renderBuffers.at(GL_DEPTH_ATTACHMENT), depthBuffer);
    EXPECT_EQ(framebuffer->textures.count(GL_DEPTH_ATTACHMENT), 0u) << "the texture is no longer attached";

    framebuffer->attachTexture(GL_DEPTH_ATTACHMENT, depthTexture);
    EXPECT_EQ(framebuffer->renderBuffers.count(GL_DEPTH_ATTACHMENT), 0u);

    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer->id);
    GLint depthBits = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &depthBits);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_GE(depthBits, 24);
    EXPECT_NO_GL_ERROR();
}

TEST_F(FrameBufferGLTest, ScratchIsOneFramebufferForEveryCaller)
{
    auto scratch = FrameBuffer::scratch();
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(FrameBuffer::scratch(), scratch);
    scratch->bind();
    EXPECT_NE(scratch->id, 0u);
    scratch->unbind();
    EXPECT_NO_GL_ERROR();
}
