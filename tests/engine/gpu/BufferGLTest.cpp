// Buffers on a real context: lazy names, the binding records, uploads with
// their serials, and the map/unmap discipline on the CPU copy.
#include "engine/gpu/Buffer.h"
#include "engine/gpu/FeedbackObject.h"
#include "engine/gpu/Geometry.h"
#include "engine/gpu/ShaderInterface.h"
#include "tests/support/GlTest.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace nolvar;

namespace {

// Starts at -1 so that a query GL rejects, which leaves the value unwritten, shows up as -1 rather
// than as 0, the name that means nothing is bound.
GLint glBinding(GLenum query)
{
    GLint name = -1;
    glGetIntegerv(query, &name);
    return name;
}

// The GL contents of `buffer`, read through its own target.
std::vector<std::uint8_t> glContents(Buffer& buffer)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(buffer.size));
    // The read goes through the buffer's own bind(), so it also changes the binding record for its
    // target; the check at 221 relies on that.
    buffer.bind();
    glGetBufferSubData(buffer.target, 0, buffer.size, bytes.data());
    return bytes;
}

std::vector<std::uint8_t> cpuContents(const Buffer& buffer)
{
    // Reads `size` bytes of the CPU copy, so after a setData with a smaller size only the new size
    // is compared.
    const auto* first = reinterpret_cast<const std::uint8_t*>(buffer.data.get());
    return {first, first + buffer.size};
}

class BufferGLTest : public GlTest {
protected:
    // Each test leaves buffers recorded on these two targets, and a record holds a shared_ptr (see
    // the use_count check at 160). Unbinding here keeps one test's buffers from living on into the
    // next.
    void TearDown() override
    {
        Buffer::unbindTarget(GL_ARRAY_BUFFER);
        Buffer::unbindTarget(GL_ELEMENT_ARRAY_BUFFER);
        GlTest::TearDown();
    }

    // Eight distinct values, so a shifted copy or a zero fill cannot pass for the original.
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8};
};

} // namespace

TEST_F(BufferGLTest, BindGeneratesTheNameAndRecordsTheBufferOnce)
{
    auto buffer = std::make_shared<VertexBuffer>(GL_STATIC_DRAW);
    // The GL name is made on the first bind, not at construction.
    EXPECT_EQ(buffer->id, 0u);
    buffer->bind();
    EXPECT_NO_GL_ERROR();
    EXPECT_NE(buffer->id, 0u);
    EXPECT_EQ(glBinding(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer->id));
    EXPECT_EQ(Buffer::current(GL_ARRAY_BUFFER), buffer);

    buffer->bind();
    EXPECT_EQ(glBinding(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer->id));
    // Binding again does not add a second reference: one is held by the test and one by the
    // target's record.
    EXPECT_EQ(buffer.use_count(), 2) << "one reference here, one in the record";
    EXPECT_NO_GL_ERROR();
}

TEST_F(BufferGLTest, BindReachesGlEvenWhenTheRecordAlreadyHoldsTheBuffer)
{
    // GL bindings change behind the records (a vertex array carries its own
    // element-array binding), so a recorded buffer must still be bound for real.
    auto buffer = std::make_shared<VertexBuffer>(GL_STATIC_DRAW);
    buffer->bind();
    // This changes GL behind the record's back. The record still names `buffer` while GL has 0
    // bound, and the next bind must still reach GL.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    buffer->bind();
    EXPECT_EQ(glBinding(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer->id));
    EXPECT_NO_GL_ERROR();
}

TEST_F(BufferGLTest, BindingASecondBufferReleasesTheFirstOne)
{
    auto first = std::make_shared<VertexBuffer>(GL_STATIC_DRAW);
    auto second = std::make_shared<VertexBuffer>(GL_STATIC_DRAW);
    first->bind();
    GLuint firstName = first->id;
    // The weak_ptr does not keep `first` alive. Once the local pointer is reset, only the record
    // could still own it.
    std::weak_ptr<VertexBuffer> watch = first;
    second->bind();
    first.reset();
    EXPECT_TRUE(watch.expired()) << "the record still owned the replaced buffer";
    // Destroying the buffer also deletes its GL name.
    EXPECT_FALSE(glIsBuffer(firstName)) << "the GL name outlived its buffer";
    EXPECT_EQ(Buffer::current(GL_ARRAY_BUFFER), second);
    EXPECT_NO_GL_ERROR();
}

TEST_F(BufferGLTest, AnUnboundAndDestroyedBufferIsForgotten)
{
    auto buffer = std::make_shared<VertexBuffer>(GL_STATIC_DRAW);
    buffer->bind();
    buffer->unbind();
    EXPECT_EQ(Buffer::current(GL_ARRAY_BUFFER), nullptr);
    EXPECT_EQ(glBinding(GL_ARRAY_BUFFER_BINDING), 0);
    buffer.reset();

    // A new buffer may get the same GL name; it is not taken for bound.
    auto next = std::make_shared<VertexBuffer>(GL_STATIC_DRAW);
    // This makes a name without binding it. GL may hand out the name just freed, and that must not
    // make the new buffer look current.
    next->ensureGenerated();
    EXPECT_EQ(Buffer::current(GL_ARRAY_BUFFER), nullptr);
    EXPECT_EQ(glBinding(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_NO_GL_ERROR();
}

TEST_F(BufferGLTest, SetDataUploadsTheCopyAndCountsTheUpload)
{
    auto buffer = makeVertexBuffer(bytes.data(), 8, GL_STATIC_DRAW);
    EXPECT_NO_GL_ERROR();
    // The serial is the global upload count at this buffer's latest upload. Here the factory's
    // upload was the last one made.
    EXPECT_EQ(buffer->serial, Buffer::uploadCount());
    EXPECT_EQ(cpuContents(*buffer), bytes);
    EXPECT_EQ(glContents(*buffer), bytes);

    int before = buffer->serial;
    // A null source still counts as an upload and gives eight zero bytes, both in the CPU copy and
    // in GL.
    buffer->setData(nullptr, 8);
    EXPECT_EQ(buffer->serial, before + 1);
    EXPECT_EQ(cpuContents(*buffer), std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(glContents(*buffer), std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(Buffer::current(GL_ARRAY_BUFFER), buffer) << "glContents binds";
    EXPECT_NO_GL_ERROR();
}

TEST_F(BufferGLTest, SetDataKeepsTheCopyForTheSameSizeAndReplacesItForAnother)
{
    auto buffer = makeVertexBuffer(bytes.data(), 8, GL_DYNAMIC_DRAW);
    buffer->bind();
    // The pointer is kept to tell whether setData reallocates. The same size keeps the allocation;
    // size 4 then changes both `size` and the GL store.
    const std::byte* copy = buffer->data.get();
    buffer->setData(bytes.data(), 8);
    EXPECT_EQ(buffer->data.get(), copy);
    buffer->setData(bytes.data(), 4);
    EXPECT_EQ(buffer->size, 4);
    EXPECT_EQ(glContents(*buffer), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4));
    EXPECT_NO_GL_ERROR();
}

TEST_F(BufferGLTest, ReadOnlyMapUploadsNothing)
{
    auto buffer = makeVertexBuffer(bytes.data(), 8, GL_STATIC_DRAW);
    int serial = buffer->serial;
    // The pointer returned is the CPU copy. Read-only access is recorded in mapAccess, and unmap
    // resets it to 0 without uploading, so the 99 written at 245 stays on the CPU side.
    auto* copy = static_cast<std::uint8_t*>(buffer->map(GL_READ_ONLY));
    EXPECT_EQ(buffer->mapAccess, static_cast<GLenum>(GL_READ_ONLY));
    EXPECT_EQ(glBinding(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer->id)) << "map binds";
    copy[0] = 99; // a change to the copy that must not reach GL
    buffer->unmap();
    EXPECT_EQ(buffer->mapAccess, 0u);
    EXPECT_EQ(buffer->serial, serial);
    EXPECT_EQ(glContents(*buffer), bytes);
    EXPECT_NO_GL_ERROR();
}

TEST_F(BufferGLTest, WriteMapUploadsTheWholeCopyAtUnmapEvenAfterOtherBinds)
{
    auto buffer = makeVertexBuffer(bytes.data(), 8, GL_STREAM_DRAW);
    auto other = makeVertexBuffer(bytes.data(), 8, GL_STATIC_DRAW);
    auto* copy = static_cast<std::uint8_t*>(buffer->map(GL_WRITE_ONLY));
    // The GL binding changes twice while the map is open, which shows the copy does not depend on
    // the buffer staying bound.
    Buffer::unbindTarget(GL_ARRAY_BUFFER);
    other->bind(); // the copy stays valid while other buffers are bound
    for (int i = 0; i < 8; ++i)
        copy[i] = static_cast<std::uint8_t>(100 + i);
    buffer->bind();
    buffer->unmap();
    EXPECT_NO_GL_ERROR();
    // The unmap after a write map is counted as an upload, so the serial catches up with the
    // global count.
    EXPECT_EQ(buffer->serial, Buffer::uploadCount());
    EXPECT_EQ(glContents(*buffer), (std::vector<std::uint8_t>{100, 101, 102, 103, 104, 105, 106, 107}));
    // The upload reached only `buffer`'s name; `other`, bound last in between, keeps its bytes.
    EXPECT_EQ(glContents(*other), bytes);
    EXPECT_NO_GL_ERROR();
}

TEST_F(BufferGLTest, WriteMapOfAnIndexBufferLeavesTheBoundVertexBufferAlone)
{
    const std::uint32_t indices[2] = {7, 9};
    auto vertices = makeVertexBuffer(bytes.data(), 8, GL_STATIC_DRAW);
    auto indexBuffer = makeIndexBuffer(indices, sizeof indices);
    vertices->bind();
    // The index buffer is mapped through GL_ELEMENT_ARRAY_BUFFER, while `vertices` stays bound on
    // GL_ARRAY_BUFFER.
    auto* copy = static_cast<std::uint32_t*>(indexBuffer->map(GL_WRITE_ONLY));
    copy[1] = 11;
    indexBuffer->unmap();
    Buffer::unbindTarget(GL_ELEMENT_ARRAY_BUFFER);
    EXPECT_EQ(glContents(*vertices), bytes);
    std::vector<std::uint8_t> expected(8);
    const std::uint32_t written[2] = {7, 11};
    // The expected bytes are built from the uint32 values with memcpy, so the comparison follows
    // the host's byte order.
    std::memcpy(expected.data(), written, 8);
    EXPECT_EQ(glContents(*indexBuffer), expected);
    EXPECT_NO_GL_ERROR();
}

TEST_F(BufferGLTest, FactoriesLeaveTheirTargetUnbound)
{
    const std::uint32_t indices[3] = {0, 1, 2};
    auto indexBuffer = makeIndexBuffer(indices, sizeof indices);
    EXPECT_EQ(indexBuffer->target, static_cast<GLenum>(GL_ELEMENT_ARRAY_BUFFER));
    // makeIndexBuffer takes no usage argument and gives GL_STATIC_DRAW.
    EXPECT_EQ(indexBuffer->usage, static_cast<GLenum>(GL_STATIC_DRAW));
    EXPECT_EQ(Buffer::current(GL_ELEMENT_ARRAY_BUFFER), nullptr);
    EXPECT_EQ(glBinding(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);

    auto vertices = makeVertexBuffer(nullptr, 16, GL_STREAM_COPY);
    EXPECT_EQ(vertices->usage, static_cast<GLenum>(GL_STREAM_COPY));
    EXPECT_EQ(Buffer::current(GL_ARRAY_BUFFER), nullptr);
    EXPECT_EQ(glBinding(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_NO_GL_ERROR();
}

// A strict 3.3 driver has no glDrawTransformFeedbackInstanced (GLEW leaves
// the pointer null): the draw is skipped with one line, however often asked.
TEST_F(BufferGLTest, AnInstancedFeedbackDrawWithoutItsEntryPointIsSkippedWithOneLine)
{
    // Three zeroed vertices of four floats each, matching the 16-byte stride given to setVertices.
    const float vertices[3 * 4] = {};
    auto buffer = makeVertexBuffer(vertices, sizeof vertices, GL_STATIC_DRAW);
    Geometry geometry;
    geometry.setVertices({AttribPosition, 4, GL_FLOAT, false, 16, 0, 0}, 3, true, buffer);
    DrawCall call;
    call.mode = GL_POINTS;
    call.instanceCount = 4;
    call.feedback = std::make_shared<FeedbackObject>();
    // GLEW's pointer is saved, nulled to stand for the missing entry point, and restored straight
    // after the draws, before any check, so the rest of the suite draws with the real one.
    const auto entryPoint = __glewDrawTransformFeedbackInstanced;
    __glewDrawTransformFeedbackInstanced = nullptr;
    testing::internal::CaptureStderr();
    geometry.draw(call);
    // The second draw must print nothing more; the expected text holds a single line.
    geometry.draw(call);
    const std::string printed = testing::internal::GetCapturedStderr();
    __glewDrawTransformFeedbackInstanced = entryPoint;
    EXPECT_EQ(printed, "Geometry::draw: the driver lacks glDrawTransformFeedbackInstanced (OpenGL 4.2 or "
                       "ARB_transform_feedback_instanced); those draws are skipped\n");
    EXPECT_NO_GL_ERROR();
}

TEST_F(BufferGLTest, FeedbackObjectBindsAndUnbindsTheFeedbackTarget)
{
    auto feedback = std::make_shared<FeedbackObject>();
    // Feedback objects keep a record per target, queried through current(GL_TRANSFORM_FEEDBACK),
    // and it is cleared again by unbind at 343.
    feedback->bind();
    EXPECT_EQ(glBinding(GL_TRANSFORM_FEEDBACK_BINDING), static_cast<GLint>(feedback->id));
    EXPECT_EQ(FeedbackObject::current(GL_TRANSFORM_FEEDBACK), feedback);

    auto capture = makeVertexBuffer(nullptr, 64, GL_STREAM_COPY);
    // The capture buffer goes to indexed binding point 0 of the transform feedback buffers, which
    // is checked with the indexed query below.
    FeedbackObject::bindBufferBase(0, capture);
    GLint captured = 0;
    glGetIntegeri_v(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 0, &captured);
    EXPECT_EQ(captured, static_cast<GLint>(capture->id));
    EXPECT_EQ(Buffer::current(GL_ARRAY_BUFFER), nullptr) << "bindBufferBase bypasses the records";

    feedback->unbind();
    EXPECT_EQ(glBinding(GL_TRANSFORM_FEEDBACK_BINDING), 0);
    EXPECT_EQ(FeedbackObject::current(GL_TRANSFORM_FEEDBACK), nullptr);
    EXPECT_NO_GL_ERROR();
}
