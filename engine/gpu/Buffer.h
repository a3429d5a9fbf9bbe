// GL buffers with a CPU copy of their contents.
//
// Every buffer keeps the bytes it last uploaded, so bounds and particle
// read-back work on the CPU copy instead of reading GL memory. `map` hands
// out that copy; a write map orphans the GL storage and `unmap` uploads the
// whole copy again. Each upload takes the next value of one process-wide
// counter as the buffer's `serial`, so consumers can tell changed contents by
// comparing serials.
//
// A buffer whose contents the GPU writes (transform feedback), or whose
// owner keeps the source data itself, can drop its copy (`dropCopy`): later
// uploads go straight to GL, a write map hands out a zeroed staging copy
// that `unmap` uploads and frees, and a read map returns null.
#pragma once

#include "engine/gpu/Bindable.h"
#include "engine/gpu/GpuMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nolvar {

class Buffer : public Bindable<Buffer, 3> {
public:
    static constexpr std::array<GLenum, 3> bindingTargets{GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER,
                                                          GL_UNIFORM_BUFFER};

    GLenum target;                    // the target this buffer binds to
    GLenum usage;                     // usage hint for glBufferData
    GLsizeiptr size = 0;              // bytes, in the CPU copy and in GL
    GLenum mapAccess = 0;             // 0 when not mapped, else the access of `map`
    int serial = 0;                   // upload counter value of the last upload
    bool keepsCopy = true;            // false after `dropCopy`
    std::unique_ptr<std::byte[]> data; // the CPU copy, null until the first setData
    CountedBytes storage{GpuMemoryKind::Buffers};     // bytes of the GL storage
    CountedBytes copy{GpuMemoryKind::BufferCopies};   // bytes of the CPU copy

    Buffer(GLenum target, GLenum usage);
    ~Buffer() override;

    // Replaces the contents with `byteCount` bytes from `source` (zero bytes
    // when `source` is null). The caller has bound the buffer.
    void setData(const void* source, GLsizeiptr byteCount);

    // Binds the buffer and returns the CPU copy (null for a read map of a
    // buffer without one). GL_WRITE_ONLY also orphans the GL storage; `unmap`
    // then uploads the copy.
    void* map(GLenum access);

    // Frees the CPU copy for good; the GL contents stay.
    void dropCopy();

    // Ends a map; uploads the whole copy after a write map. The buffer must be
    // bound again if it was unbound since `map`.
    void unmap();

    // Empties the record of `target` and binds 0 there.
    static void unbindTarget(GLenum target);

    // The value of the process-wide upload counter (0 before any upload).
    static int uploadCount() { return uploads; }

protected:
    GLenum bindTarget() override;
    GLenum unbindTarget() override;
    void generate() override;

private:
    void countUpload() { serial = ++uploads; }

    static inline int uploads = 0;
};

// A buffer of vertex attributes, bound to GL_ARRAY_BUFFER.
class VertexBuffer : public Buffer {
public:
    explicit VertexBuffer(GLenum usage) : Buffer(GL_ARRAY_BUFFER, usage) {}
};

// A static buffer of 32-bit unsigned indices, bound to GL_ELEMENT_ARRAY_BUFFER.
class IndexBuffer : public Buffer {
public:
    IndexBuffer() : Buffer(GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW) {}
};

// A vertex buffer filled with `size` bytes from `source` (zeros when null);
// leaves GL_ARRAY_BUFFER unbound.
std::shared_ptr<VertexBuffer> makeVertexBuffer(const void* source, GLsizeiptr size, GLenum usage);

// The same without a CPU copy (`dropCopy`), for contents the GPU writes or
// whose owner keeps the source data.
std::shared_ptr<VertexBuffer> makeVertexBufferWithoutCopy(const void* source, GLsizeiptr size, GLenum usage);

// An index buffer filled with `size` bytes of indices; leaves
// GL_ELEMENT_ARRAY_BUFFER unbound.
std::shared_ptr<IndexBuffer> makeIndexBuffer(const std::uint32_t* indices, GLsizeiptr size);

} // namespace nolvar
