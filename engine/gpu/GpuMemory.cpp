// The process-wide byte counts of GL storage and the texel sizes of the
// internal formats the show uses.
#include "engine/gpu/GpuMemory.h"

#include <algorithm>
#include <atomic>

namespace nolvar {
namespace {

// One atomic total per GpuMemoryKind, indexed by the enum's value, so the array size must match
// the enum's three kinds; all start at zero.
std::atomic<std::int64_t> totals[3]{};

std::atomic<std::int64_t>& totalOf(GpuMemoryKind kind)
{
    return totals[static_cast<int>(kind)];
}

} // namespace

GpuMemoryCounts gpuMemory()
{
    // Each total is loaded on its own, so the three counts are not one snapshot when another
    // thread moves a total between the loads.
    return {totalOf(GpuMemoryKind::Textures).load(), totalOf(GpuMemoryKind::Buffers).load(),
            totalOf(GpuMemoryKind::BufferCopies).load()};
}

std::int64_t bytesPerTexel(GLint internalFormat)
{
    switch (internalFormat) {
    case GL_RED:
    case GL_R8:
        return 1;
    case GL_RG:
    case GL_RG8:
    case GL_R16:
    case GL_R16F:
    case GL_DEPTH_COMPONENT16:
        return 2;
    case GL_RG16:
    case GL_RG16F:
    case GL_R32F:
    case GL_RG8_SNORM:
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
    case GL_DEPTH24_STENCIL8:
        return 4;
    case GL_RGB16:
    case GL_RGBA16:
    case GL_RGB16F:
    case GL_RGBA16F:
    case GL_RG32F:
    case GL_DEPTH32F_STENCIL8:
        return 8;
    case GL_RGB32F:
    case GL_RGBA32F:
        return 16;
    default:
        return 4; // GL_RGB, GL_RGBA and their 8-bit sized forms
    }
}

std::int64_t textureBytes(GLint internalFormat, std::int64_t width, std::int64_t height, int images, bool mipmapped)
{
    std::int64_t texels = 0;
    // Each pass adds one level and halves both sides, rounding down and never below 1; a 5 x 3
    // mipmapped image gives 15 + 2 (2 x 1) + 1 (1 x 1) = 18 texels, and without mipmaps only the
    // first 15.
    for (;;) {
        texels += width * height;
        if (!mipmapped || (width == 1 && height == 1))
            break;
        width = std::max<std::int64_t>(1, width / 2);
        height = std::max<std::int64_t>(1, height / 2);
    }
    return texels * images * bytesPerTexel(internalFormat);
}

void CountedBytes::set(std::int64_t bytes)
{
    // Only the change reaches the total: holding 100 and setting 40 subtracts 60, and setting the
    // same value twice leaves the total as it was.
    totalOf(kind) += bytes - held;
    held = bytes;
}

} // namespace nolvar
