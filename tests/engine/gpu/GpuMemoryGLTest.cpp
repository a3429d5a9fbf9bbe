// The byte counts of GL storage kept by the wrappers: a texture's bytes by
// internal format, faces and mipmap levels, renderbuffers and buffers with
// their CPU copies, and every count back where it was once the object goes.
#include "engine/gpu/Buffer.h"
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/GpuMemory.h"
#include "engine/gpu/TextureManager.h"
#include "tests/support/GlTest.h"

#include <cstdint>
#include <vector>

using namespace nolvar;

namespace {

// Texture byte total from the shared GPU memory counts. Tests compare differences against a value
// read first, so storage made elsewhere cancels out.
std::int64_t textureCount()
{
    return gpuMemory().textures;
}

// One table-driven case: the layout passed to createRenderTexture and the bytes the texture count
// should grow by.
struct RenderTextureCase {
    const char* name;
    RenderTextureLayout layout;
    GLsizei width, height;
    std::int64_t bytes;
};

// Each row is width * height * bytes per texel * faces. For example, the cube is 6 * 4 * 4 * 4 =
// 384. Unsized GL_RGB is counted as 4 bytes a texel, not 3.
const RenderTextureCase renderTextureCases[] = {
    {"rgba8", {.internalFormat = GL_RGBA8}, 8, 4, 8 * 4 * 4},
    {"unsized rgb padded to four bytes", {.internalFormat = GL_RGB, .format = GL_RGB}, 3, 3, 3 * 3 * 4},
    {"r32f", {.internalFormat = GL_R32F, .format = GL_RED, .type = GL_FLOAT}, 8, 4, 8 * 4 * 4},
    {"rgba16", {.internalFormat = GL_RGBA16}, 8, 4, 8 * 4 * 8},
    {"rgba32f", {.internalFormat = GL_RGBA32F, .type = GL_FLOAT}, 8, 4, 8 * 4 * 16},
    {"depth24",
     {.internalFormat = GL_DEPTH_COMPONENT24, .format = GL_DEPTH_COMPONENT, .type = GL_UNSIGNED_INT},
     5, 3, 5 * 3 * 4},
    {"cube of six faces", {.internalFormat = GL_RGBA8, .target = GL_TEXTURE_CUBE_MAP}, 4, 4, 6 * 4 * 4 * 4},
};

} // namespace

TEST(GpuMemory, AMipChainHalvesEachSideDownToOneTexel)
{
    // textureBytes(format, width, height, faces, mipmaps): each level halves both sides, rounding
    // down but never below 1, and the levels are summed.
    EXPECT_EQ(textureBytes(GL_RGBA8, 8, 2, 1, true), (16 + 4 + 2 + 1) * 4) << "8x2, 4x1, 2x1, 1x1";
    EXPECT_EQ(textureBytes(GL_RGBA8, 8, 2, 1, false), 16 * 4);
    // GL_RED counts one byte a texel: 15 + 2 + 1 = 18.
    EXPECT_EQ(textureBytes(GL_RED, 3, 5, 1, true), 15 + 2 + 1) << "3x5, 1x2, 1x1";
    // A 1x1 texture has a single level, so mipmapping adds nothing. Six faces of 8-byte texels
    // give 48.
    EXPECT_EQ(textureBytes(GL_RGBA16F, 1, 1, 6, true), 6 * 8);
}

using GpuMemoryGLTest = GlTest;

TEST_F(GpuMemoryGLTest, ARenderTextureCountsItsFormatAndFacesUntilItGoes)
{
    for (const RenderTextureCase& c : renderTextureCases) {
        const std::int64_t before = textureCount();
        auto texture = createRenderTexture(c.width, c.height, c.layout);
        EXPECT_NO_GL_ERROR() << c.name;
        EXPECT_EQ(textureCount() - before, c.bytes) << c.name;
        // Resetting the handle must take the count back to `before`, so releasing a texture
        // subtracts exactly what creating it added.
        texture.reset();
        EXPECT_EQ(textureCount(), before) << c.name;
    }
}

TEST_F(GpuMemoryGLTest, ALoadedTextureCountsItsMipmapLevels)
{
    const std::int64_t before = textureCount();
    // 3x2 RGB: levels of 3x2 and 1x1, padded to four bytes a texel.
    auto texture = TextureManager::instance().load("tests/fixtures/textures/rgb-3x2.png", GL_TEXTURE_2D,
                                                   "gpu-memory-rgb");
    ASSERT_NE(texture, nullptr);
    // 3x2 is 6 texels plus a 1x1 level is 7, times 4 bytes = 28.
    EXPECT_EQ(textureCount() - before, (6 + 1) * 4);
    // Loading the name again replaces the count instead of adding to it.
    TextureManager::instance().load("tests/fixtures/textures/rgba-2x2.png", GL_TEXTURE_2D, "gpu-memory-rgb");
    EXPECT_EQ(textureCount() - before, (4 + 1) * 4) << "2x2, 1x1";
}

TEST_F(GpuMemoryGLTest, ADepthRenderBufferCountsFourBytesATexel)
{
    const std::int64_t before = textureCount();
    // 7 * 3 texels * 4 bytes = 84.
    auto depth = createDepthRenderBuffer(7, 3);
    EXPECT_EQ(textureCount() - before, 7 * 3 * 4);
    depth.reset();
    EXPECT_EQ(textureCount(), before);
}

TEST_F(GpuMemoryGLTest, ABufferCountsItsStorageAndItsCopyApart)
{
    // The whole struct is copied, so buffer storage and CPU copies are checked apart.
    const GpuMemoryCounts before = gpuMemory();
    const std::vector<std::uint8_t> bytes(96, 7);
    auto buffer = makeVertexBuffer(bytes.data(), 96, GL_STATIC_DRAW);
    EXPECT_EQ(gpuMemory().buffers - before.buffers, 96);
    EXPECT_EQ(gpuMemory().bufferCopies - before.bufferCopies, 96);
    // The buffer is bound around setData and unbound before reset, so no binding is left over for
    // later tests.
    buffer->bind();
    // Null data with 40 bytes resizes both the storage and the copy. Each count moves from 96 to
    // 40 rather than adding.
    buffer->setData(nullptr, 40);
    EXPECT_EQ(gpuMemory().buffers - before.buffers, 40) << "a new size replaces the count";
    EXPECT_EQ(gpuMemory().bufferCopies - before.bufferCopies, 40);
    // dropCopy frees only the CPU copy. The GL storage count stays at 40.
    buffer->dropCopy();
    EXPECT_EQ(gpuMemory().buffers - before.buffers, 40);
    EXPECT_EQ(gpuMemory().bufferCopies, before.bufferCopies);
    Buffer::unbindTarget(GL_ARRAY_BUFFER);
    buffer.reset();
    EXPECT_EQ(gpuMemory().buffers, before.buffers);
    EXPECT_EQ(gpuMemory().bufferCopies, before.bufferCopies);
}

TEST_F(GpuMemoryGLTest, ABufferWithoutACopyStagesAWriteMapAndUploadsStraightFromTheSource)
{
    const std::int64_t copiesBefore = gpuMemory().bufferCopies;
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8};
    // With no copy, data stays null and the copy count does not move, yet the GL storage holds the
    // source bytes, as the read-back below shows.
    auto buffer = makeVertexBufferWithoutCopy(bytes.data(), 8, GL_STREAM_COPY);
    EXPECT_EQ(buffer->data, nullptr);
    EXPECT_EQ(gpuMemory().bufferCopies, copiesBefore);
    std::vector<std::uint8_t> contents(8);
    buffer->bind();
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 8, contents.data());
    EXPECT_EQ(contents, bytes);

    EXPECT_EQ(buffer->map(GL_READ_ONLY), nullptr) << "nothing to read on the CPU";
    // unmap is called even after a null map, pairing every map with an unmap.
    buffer->unmap();
    // The serial is kept to show that unmapping a write map counts as an upload.
    const int serial = buffer->serial;
    // The write map hands out a staging block that counts as a copy until unmap frees it.
    auto* staging = static_cast<std::uint8_t*>(buffer->map(GL_WRITE_ONLY));
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(gpuMemory().bufferCopies - copiesBefore, 8) << "the staging copy counts while it lives";
    staging[3] = 42;
    buffer->unmap();
    EXPECT_EQ(buffer->data, nullptr);
    EXPECT_EQ(gpuMemory().bufferCopies, copiesBefore);
    EXPECT_NE(buffer->serial, serial);
    buffer->bind();
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 8, contents.data());
    // Only byte 3 was written, and the rest come back 0, so the staged bytes replace all 8 in the
    // buffer.
    EXPECT_EQ(contents, (std::vector<std::uint8_t>{0, 0, 0, 42, 0, 0, 0, 0})) << "a write map starts from zeros";
    Buffer::unbindTarget(GL_ARRAY_BUFFER);
    EXPECT_NO_GL_ERROR();
}
