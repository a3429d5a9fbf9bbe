// Byte counts of the storage that the GL wrappers ask the driver for, by
// kind, kept as textures, renderbuffers and buffers are allocated and freed,
// so the benchmark can say what the process's memory holds without asking GL
// (no query per frame). On a software renderer that storage is the
// process's own memory. A texture counts the levels it was given, at the
// size its internal format takes per texel (three-channel formats at four
// bytes, as drivers pad them); a buffer counts its GL storage and, apart, the
// CPU copy it keeps.
#pragma once

#include <GL/glew.h>

#include <cstdint>

namespace nolvar {

enum class GpuMemoryKind { Textures, Buffers, BufferCopies };

struct GpuMemoryCounts {
    std::int64_t textures = 0;     // bytes of textures and renderbuffers, every level and face
    std::int64_t buffers = 0;      // bytes of GL buffer storage
    std::int64_t bufferCopies = 0; // bytes of the CPU copies that buffers keep
};

// The counts now.
GpuMemoryCounts gpuMemory();

// Bytes one texel of `internalFormat` takes; 4 for a format it does not know.
std::int64_t bytesPerTexel(GLint internalFormat);

// Bytes of a `width` x `height` image of `internalFormat` times `images`
// (faces or layers), with its full chain of mipmap levels when `mipmapped`.
std::int64_t textureBytes(GLint internalFormat, std::int64_t width, std::int64_t height, int images, bool mipmapped);

// A count of bytes held under one kind: setting it moves the kind's total
// by the difference, and destroying it takes its bytes off again.
class CountedBytes {
public:
    explicit CountedBytes(GpuMemoryKind kind) : kind(kind) {}
    ~CountedBytes() { set(0); }
    CountedBytes(const CountedBytes&) = delete;
    CountedBytes& operator=(const CountedBytes&) = delete;

    void set(std::int64_t bytes);
    std::int64_t get() const { return held; }

private:
    GpuMemoryKind kind;
    std::int64_t held = 0;
};

} // namespace nolvar
