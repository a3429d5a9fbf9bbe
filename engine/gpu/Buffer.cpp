// Buffer uploads, the map/unmap discipline on the CPU copy, and the two
// buffer factories.
#include "engine/gpu/Buffer.h"

#include "engine/gpu/GlContext.h"

#include <cstring>

namespace nolvar {

Buffer::Buffer(GLenum target, GLenum usage) : target(target), usage(usage) {}

Buffer::~Buffer()
{
    if (id != 0 && GlContext::isCurrent())
        glDeleteBuffers(1, &id);
}

void Buffer::setData(const void* source, GLsizeiptr byteCount)
{
    // The buffer needs a GL name before glBufferData can give it storage; the caller must already
    // have bound it to `target`.
    ensureGenerated();
    // Taken before the upload: if the counter stood at 7, this buffer's `serial` becomes 8.
    countUpload();
    size = byteCount;
    storage.set(size);
    // Without a copy and with real source bytes, the bytes go straight to GL and nothing is
    // allocated. A null source still takes the path below, because GL needs a zeroed block to
    // upload.
    if (!keepsCopy && source) {
        glBufferData(target, size, source, usage);
        return;
    }
    // Reallocates only when there is no copy or its counted size differs, so re-uploading the same
    // size reuses the block.
    if (!data || copy.get() != byteCount)
        data = std::make_unique<std::byte[]>(static_cast<std::size_t>(byteCount));
    if (source)
        std::memmove(data.get(), source, static_cast<std::size_t>(byteCount));
    else
        std::memset(data.get(), 0, static_cast<std::size_t>(byteCount));
    copy.set(size);
    glBufferData(target, size, data.get(), usage);
    // A buffer without a copy keeps the zeroed block only for the upload above and frees it here.
    if (!keepsCopy)
        dropCopy();
}

void* Buffer::map(GLenum access)
{
    // Binding happens here, so `unmap` uploads to this buffer only if it is still bound then.
    bind();
    // A read map of a buffer without a copy hands out null. A GL_READ_WRITE map gets the same
    // zeroed staging block as a write map, not the GL contents.
    if (!data && access != GL_READ_ONLY) {
        data = std::make_unique<std::byte[]>(static_cast<std::size_t>(size)); // a staging copy, zeroed
        copy.set(size);
    }
    // Orphaning gives the driver fresh storage, so the upload at unmap never
    // waits for draws that still read the old contents.
    if (access == GL_WRITE_ONLY)
        glBufferData(target, size, nullptr, usage);
    mapAccess = access;
    return data.get();
}

void Buffer::unmap()
{
    // Read maps upload nothing and keep `serial` unchanged. Write maps upload the whole `size`
    // bytes and take a new serial.
    if (mapAccess == GL_WRITE_ONLY || mapAccess == GL_READ_WRITE) {
        glBufferSubData(target, 0, size, data.get());
        countUpload();
    }
    mapAccess = 0;
    // Frees the staging copy that `map` made for a buffer without one.
    if (!keepsCopy)
        dropCopy();
}

void Buffer::dropCopy()
{
    // Nothing sets `keepsCopy` back, so every later `setData` and `map` follows the no-copy paths.
    keepsCopy = false;
    data.reset();
    copy.set(0);
}

void Buffer::unbindTarget(GLenum target)
{
    // Clears the cached record along with GL's binding, so the cache does not report a buffer as
    // still bound there.
    if (std::shared_ptr<Buffer>* record = recordOf(target))
        record->reset();
    glBindBuffer(target, 0);
}

GLenum Buffer::bindTarget()
{
    glBindBuffer(target, id);
    return target;
}

GLenum Buffer::unbindTarget()
{
    glBindBuffer(target, 0);
    return target;
}

void Buffer::generate()
{
    glGenBuffers(1, &id);
}

std::shared_ptr<VertexBuffer> makeVertexBuffer(const void* source, GLsizeiptr size, GLenum usage)
{
    auto buffer = std::make_shared<VertexBuffer>(usage);
    // `setData` uploads to whatever is bound to the buffer's target, so the buffer is bound first.
    buffer->bind();
    buffer->setData(source, size);
    Buffer::unbindTarget(GL_ARRAY_BUFFER);
    return buffer;
}

std::shared_ptr<VertexBuffer> makeVertexBufferWithoutCopy(const void* source, GLsizeiptr size, GLenum usage)
{
    auto buffer = std::make_shared<VertexBuffer>(usage);
    // Dropped before `setData`, so a non-null source is uploaded without ever allocating a CPU
    // copy.
    buffer->dropCopy();
    buffer->bind();
    buffer->setData(source, size);
    Buffer::unbindTarget(GL_ARRAY_BUFFER);
    return buffer;
}

std::shared_ptr<IndexBuffer> makeIndexBuffer(const std::uint32_t* indices, GLsizeiptr size)
{
    auto buffer = std::make_shared<IndexBuffer>();
    buffer->bind();
    // `size` counts bytes, not indices: three indices take 12 bytes.
    buffer->setData(indices, size);
    Buffer::unbindTarget(GL_ELEMENT_ARRAY_BUFFER);
    return buffer;
}

} // namespace nolvar
