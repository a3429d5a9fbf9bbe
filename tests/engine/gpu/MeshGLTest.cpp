// Meshes drawn on a real context into an 8x4 render texture: which half of
// the target a draw lights up shows what was drawn. The test programs shift
// each instance one half to the right, so instancing shows too.
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Shader.h"
#include "tests/support/GlTest.h"

#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

using namespace nolvar;

namespace {

// Passes the position through as `captured` for transform feedback. Each instance moves right by
// gl_InstanceID in clip x, and clip space is 2 wide, so instance 1 lands one half over: a
// left-half draw then lights the right half too.
const char* const shiftByInstanceVertex = R"(#version 330 core
layout(location = 0) in vec4 position;
out vec4 captured;
void main()
{
    captured = position;
    gl_Position = position + vec4(float(gl_InstanceID), 0.0, 0.0, 0.0);
}
)";

// Pure white makes the red channel 255, above the 128 that litHalves needs.
const char* const whiteFragment = R"(#version 330 core
out vec4 colour;
void main() { colour = vec4(1.0); }
)";

// Every member feeds the output, so the linker keeps all six uniforms active and each has a
// location to read back.
const char* const materialFragment = R"(#version 330 core
struct Material { vec3 emissive; vec3 ambient; vec3 diffuse; vec3 specular; float shininess; float opacity; };
uniform Material uMaterial;
out vec4 colour;
void main()
{
    colour = vec4(uMaterial.emissive + uMaterial.ambient + uMaterial.diffuse + uMaterial.specular,
                  uMaterial.shininess * uMaterial.opacity);
}
)";

// Builds the test program around the instance-shifting vertex shader. With no fragment source it
// is a capture-only program.
std::shared_ptr<Program> buildProgram(const char* fragmentSource, const char* capturedVarying = nullptr)
{
    auto program = std::make_shared<Program>();
    auto vertex = std::make_shared<Shader>();
    vertex->compile(shiftByInstanceVertex, GL_VERTEX_SHADER, "mesh-test.vert");
    program->attach(vertex);
    if (fragmentSource) {
        auto fragment = std::make_shared<Shader>();
        fragment->compile(fragmentSource, GL_FRAGMENT_SHADER, "mesh-test.frag");
        program->attach(fragment);
    }
    // Feedback varyings only take effect at link time, so this call has to sit between attaching
    // and link().
    if (capturedVarying)
        glTransformFeedbackVaryings(program->id, 1, &capturedVarying, GL_INTERLEAVED_ATTRIBS);
    program->link();
    return program;
}

// Two triangles covering the left half of clip space, as xyzw floats.
const std::vector<float> leftHalf{-1, -1, 0, 1, 0, -1, 0, 1, 0, 1, 0, 1, -1, -1, 0, 1, 0, 1, 0, 1, -1, 1, 0, 1};
// One triangle in the left half, one in the right half.
const std::vector<float> leftTriangle{-1, -1, 0, 1, 0, 1, 0, 1, -1, 1, 0, 1};
// Spans clip x from 0 to 1, so a draw of it lights only the right half.
const std::vector<float> rightTriangle{0, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1};

// Uploads the floats with their byte length: a float count of 12 gives 48 bytes.
std::shared_ptr<VertexBuffer> vertexBuffer(const std::vector<float>& floats, GLenum usage = GL_STATIC_DRAW)
{
    return makeVertexBuffer(floats.data(), static_cast<GLsizeiptr>(floats.size() * sizeof(float)), usage);
}

// Defaulted equality lets EXPECT_EQ compare whole results, and the operator<< below prints them on
// failure.
struct Halves {
    bool left;
    bool right;
    bool operator==(const Halves&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Halves& halves)
{
    return out << "{left " << halves.left << ", right " << halves.right << "}";
}

class MeshGLTest : public GlTest {
protected:
    // The viewport matches the 8x4 target, so clip x = 0 falls between pixel columns 3 and 4. The
    // white program is bound last, so draws use it unless a test binds another.
    void SetUp() override
    {
        GlTest::SetUp();
        program = buildProgram(whiteFragment);
        ASSERT_TRUE(program->linked);
        target = createRenderTexture(8, 4);
        framebuffer = std::make_shared<FrameBuffer>();
        framebuffer->bind();
        framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, target);
        glViewport(0, 0, 8, 4);
        clear();
        program->bind();
    }

    void TearDown() override
    {
        // Unbinds the program and framebuffer before the base TearDown, so no binding outlives the
        // test.
        Program::unbind();
        framebuffer->unbind();
        GlTest::TearDown();
    }

    static void clear()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Which halves have any pixel lit, cleared afterwards for the next draw.
    static Halves litHalves()
    {
        // 8 * 4 pixels of 4 bytes each. Only the red byte is tested, and rows are 8 wide, so pixel
        // % 8 is the column and columns 0 to 3 are the left half.
        std::uint8_t rgba[4 * 8 * 4] = {};
        glReadPixels(0, 0, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        Halves halves{false, false};
        for (int pixel = 0; pixel < 8 * 4; ++pixel) {
            bool lit = rgba[pixel * 4] > 128;
            (pixel % 8 < 4 ? halves.left : halves.right) |= lit;
        }
        // Clearing after each read lets the next draw in the same test start from black.
        clear();
        return halves;
    }

    std::shared_ptr<Program> program;
    std::shared_ptr<Texture> target;
    std::shared_ptr<FrameBuffer> framebuffer;
};

} // namespace

TEST_F(MeshGLTest, ANewMeshDrawsNothingUntilItHasPositions)
{
    Mesh mesh;
    // With a vertex count of -1 the draw returns before preparing anything, so no GL error and no
    // vertex array (id stays 0).
    mesh.draw();
    EXPECT_NO_GL_ERROR();
    EXPECT_EQ(litHalves(), (Halves{false, false}));
    EXPECT_EQ(mesh.geometry->vertexArray.id, 0u) << "nothing was even prepared";

    mesh.setPositions(vertexBuffer(leftHalf), 0, 0, 6);
    // The first draw with positions builds the vertex array, which sets vertexArrayValid.
    mesh.draw();
    EXPECT_NO_GL_ERROR();
    EXPECT_EQ(litHalves(), (Halves{true, false}));
    EXPECT_TRUE(mesh.geometry->vertexArrayValid);
}

TEST_F(MeshGLTest, IndexedDrawingReadsThirtyTwoBitIndices)
{
    // A quad over the left half from four corners and six indices.
    const std::vector<float> corners{-1, -1, 0, 1, 0, -1, 0, 1, 0, 1, 0, 1, -1, 1, 0, 1};
    // Two triangles share the corners 0 and 2, so six 32-bit indices cover the quad with four
    // vertices.
    const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    Mesh mesh;
    mesh.setPositions(vertexBuffer(corners), 0, 0, 4);
    mesh.setIndices(makeIndexBuffer(indices, sizeof indices));
    EXPECT_EQ(mesh.geometry->drawCall.count, 6);
    mesh.draw();
    EXPECT_NO_GL_ERROR();
    EXPECT_EQ(litHalves(), (Halves{true, false}));
    GLint elementBinding = -1;
    // The element buffer binding belongs to the bound vertex array. Reading 0 shows the mesh's
    // vertex array is not left bound after its draw.
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBinding);
    EXPECT_EQ(elementBinding, 0) << "the index buffer stays with the vertex array only";
    EXPECT_EQ(Buffer::current(GL_ELEMENT_ARRAY_BUFFER), nullptr);

    // The vertex array kept its index buffer through other element binds.
    auto other = makeIndexBuffer(indices, sizeof indices);
    // With the mesh's vertex array unbound, this bind and unbind touch some other element binding,
    // not the one stored in the mesh's vertex array.
    other->bind();
    Buffer::unbindTarget(GL_ELEMENT_ARRAY_BUFFER);
    mesh.draw();
    EXPECT_EQ(litHalves(), (Halves{true, false}));
    EXPECT_NO_GL_ERROR();
}

TEST_F(MeshGLTest, OnlyInstanceCountsOfTwoOrMoreDrawInstanced)
{
    struct Case {
        bool indexed;
        int instanceCount;
        Halves lit;
    };
    // Instance counts 0 and 1 both draw once. Only 2 adds the shifted copy on the right. The
    // indexed cases use identity indices, so they must light the same halves.
    const Case cases[] = {
        {false, 0, {true, false}}, {false, 1, {true, false}}, {false, 2, {true, true}},
        {true, 1, {true, false}},  {true, 2, {true, true}},
    };
    const std::uint32_t indices[6] = {0, 1, 2, 3, 4, 5};
    for (const Case& c : cases) {
        Mesh mesh;
        mesh.setPositions(vertexBuffer(leftHalf), 0, 0, 6);
        if (c.indexed)
            mesh.setIndices(makeIndexBuffer(indices, sizeof indices));
        // The draw call is copied, so changing instanceCount leaves the mesh's own call untouched
        // for the next case.
        DrawCall call = mesh.geometry->drawCall;
        call.instanceCount = c.instanceCount;
        mesh.geometry->draw(call);
        EXPECT_NO_GL_ERROR();
        EXPECT_EQ(litHalves(), c.lit) << "indexed " << c.indexed << ", instances " << c.instanceCount;
    }
}

TEST_F(MeshGLTest, ReplacingThePositionsRebuildsTheVertexArray)
{
    Mesh mesh;
    mesh.setPositions(vertexBuffer(leftHalf), 0, 0, 6);
    mesh.draw();
    EXPECT_EQ(litHalves(), (Halves{true, false}));
    // The new buffer holds 3 vertices on the right. Lighting only the right half shows the vertex
    // array was rebuilt and does not still read the old buffer.
    mesh.setPositions(vertexBuffer(rightTriangle), 0, 0, 3);
    EXPECT_EQ(mesh.geometry->attributes.size(), 1u);
    mesh.draw();
    EXPECT_EQ(litHalves(), (Halves{false, true}));
    EXPECT_NO_GL_ERROR();
}

TEST_F(MeshGLTest, AFeedbackDrawCallDrawsTheCapturedVertexCount)
{
    auto capture = buildProgram(nullptr, "captured");
    ASSERT_TRUE(capture->linked);
    // Six vertex slots: the capture fills the first three, the last three
    // hold a triangle on the right that only a draw of all six would show.
    std::vector<float> slots(12, 0.0f);
    slots.insert(slots.end(), rightTriangle.begin(), rightTriangle.end());
    auto captureBuffer = vertexBuffer(slots, GL_STREAM_COPY);
    auto feedback = std::make_shared<FeedbackObject>();

    Mesh source;
    source.setPositions(vertexBuffer(leftTriangle), 0, 0, 3);
    capture->bind();
    feedback->bind();
    FeedbackObject::bindBufferBase(0, captureBuffer);
    // Discarding rasterization keeps the capture pass from drawing into the target, so the first
    // litHalves sees only the replay.
    glEnable(GL_RASTERIZER_DISCARD);
    // The feedback primitive mode has to match the triangles the source mesh draws.
    glBeginTransformFeedback(GL_TRIANGLES);
    source.draw();
    glEndTransformFeedback();
    glDisable(GL_RASTERIZER_DISCARD);
    feedback->unbind();
    EXPECT_NO_GL_ERROR();

    Mesh captured;
    // The recorded count is 6, but a draw through the feedback object takes the 3 vertices
    // actually captured.
    captured.setPositions(captureBuffer, 0, 0, 6);
    program->bind();
    DrawCall call = captured.geometry->drawCall;
    call.feedback = feedback;
    captured.geometry->draw(call);
    EXPECT_EQ(litHalves(), (Halves{true, false})) << "three captured vertices, not count 6";
    // Two instances of the captured triangle: the second is shifted into the right half.
    call.instanceCount = 2;
    captured.geometry->draw(call);
    EXPECT_EQ(litHalves(), (Halves{true, true}));
    // A plain draw uses count 6: the captured left triangle plus the stored right one.
    captured.draw();
    EXPECT_EQ(litHalves(), (Halves{true, true})) << "without feedback all six slots draw";
    EXPECT_NO_GL_ERROR();
}

TEST_F(MeshGLTest, UpdateBoundsReadsTheCopyAndRestoresTheRecordedBuffer)
{
    Mesh mesh;
    auto positions = vertexBuffer(rightTriangle);
    mesh.setPositions(positions, 0, 0, 3);
    auto other = vertexBuffer(leftHalf);
    // Another buffer is bound first, to show updateBounds puts the tracked and the real binding
    // back afterwards.
    other->bind();
    Geometry& geometry = *mesh.geometry;
    geometry.updateBounds();
    EXPECT_NO_GL_ERROR();
    // rightTriangle's positions are (0,-1), (1,-1) and (1,1). The centre is (0.5,0,0), and the
    // farthest vertices, such as (0,-1), lie at sqrt(0.25 + 1).
    EXPECT_EQ(geometry.boundsMin, glm::vec3(0, -1, 0));
    EXPECT_EQ(geometry.boundsMax, glm::vec3(1, 1, 0));
    EXPECT_EQ(geometry.center, glm::vec3(0.5f, 0, 0));
    EXPECT_FLOAT_EQ(geometry.radius, std::sqrt(1.25f));
    // Matching serials mark the bounds as current for this buffer's contents.
    EXPECT_EQ(geometry.boundsSerial, positions->serial);
    EXPECT_EQ(positions->serial, Buffer::uploadCount() - 1) << "read-only: no upload";
    EXPECT_EQ(Buffer::current(GL_ARRAY_BUFFER), other);
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(other->id));

    Buffer::unbindTarget(GL_ARRAY_BUFFER);
    geometry.updateBounds();
    EXPECT_EQ(Buffer::current(GL_ARRAY_BUFFER), positions) << "nothing to restore";
    // updateBounds left `positions` bound here, so it is unbound before the end.
    Buffer::unbindTarget(GL_ARRAY_BUFFER);
    EXPECT_NO_GL_ERROR();
}

TEST_F(MeshGLTest, MaterialApplySetsItsMembersUnderThePrefix)
{
    auto materialProgram = buildProgram(materialFragment);
    ASSERT_TRUE(materialProgram->linked);
    materialProgram->bind();
    // Ambient and diffuse keep the values Material starts with, read back below as 0 and 0.64.
    Material material("test");
    material.emissive = {0.1f, 0.2f, 0.3f};
    material.specular = {0.7f, 0.8f, 0.9f};
    material.shininess = 12.0f;
    material.opacity = 0.25f;
    material.apply(*materialProgram);
    EXPECT_NO_GL_ERROR();

    // Reads up to three floats at the member's location, leaving unread components 0. Each name is
    // the full path under the uMaterial struct.
    auto uniformValue = [&](const char* name, int components) {
        float value[3] = {};
        glGetUniformfv(materialProgram->id, materialProgram->getUniformLocation(name), value);
        return glm::vec3(value[0], components > 1 ? value[1] : 0.0f, components > 2 ? value[2] : 0.0f);
    };
    EXPECT_EQ(uniformValue("uMaterial.emissive", 3), material.emissive);
    EXPECT_EQ(uniformValue("uMaterial.ambient", 3), glm::vec3(0.0f));
    EXPECT_EQ(uniformValue("uMaterial.diffuse", 3), glm::vec3(0.64f));
    EXPECT_EQ(uniformValue("uMaterial.specular", 3), material.specular);
    EXPECT_EQ(uniformValue("uMaterial.shininess", 1).x, 12.0f);
    EXPECT_EQ(uniformValue("uMaterial.opacity", 1).x, 0.25f);

    // A program without the members: every location is -1 and nothing is set.
    program->bind();
    // The white program has no uMaterial members. Its locations are -1, and GL ignores uniform
    // calls at -1, so apply must raise no error.
    material.apply(*program);
    EXPECT_NO_GL_ERROR();
}
