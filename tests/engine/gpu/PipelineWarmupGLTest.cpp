// Pipeline keys read from a real context and replayed: a draw's key names
// its program, layout, textures (picture-sized ones as fractions of the
// picture), target formats and state; replaying keys of every kind (window
// and offscreen targets, feedback capture, cube maps, integer inputs)
// raises no GL error and leaves every binding, state and sampler unit as
// it was (the samplers read the recorded units while they draw); the state
// a replay sets up reads back as the key it replays; and a program the show
// builds only later is built ahead and handed to that build.
#include "engine/gpu/Geometry.h"
#include "engine/gpu/PipelineKey.h"
#include "engine/gpu/PipelineWarmup.h"
#include "engine/gpu/Program.h"
#include "tests/support/GlTest.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <map>

namespace {

using namespace nolvar;

// An integer ivec2 input at location 3 makes the key record an integer input. outPosition is the
// varying the capturing key captures, and gl_PointSize goes with the program point size state.
const char* const vertexSource = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 3) in ivec2 cell;
out vec4 outPosition;
void main() { outPosition = position + vec4(cell, 0.0, 0.0); gl_Position = outPosition; gl_PointSize = 2.0; }
)";

// A 2D sampler and a cube sampler make the key record two textures of different targets.
const char* const fragmentSource = R"(#version 330 core
uniform sampler2D picture;
uniform samplerCube sky;
out vec4 colour;
void main() { colour = texture(picture, vec2(0.5)) + texture(sky, vec3(1.0)); }
)";

// Reads one integer of GL state.
GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Everything a replay may touch, read back as one comparable record.
std::map<std::string, GLint> stateFingerprint()
{
    // Each entry is named, so a map mismatch in EXPECT_EQ shows which binding or state changed.
    std::map<std::string, GLint> state = {
        {"program", integer(GL_CURRENT_PROGRAM)},
        {"vertex array", integer(GL_VERTEX_ARRAY_BINDING)},
        {"array buffer", integer(GL_ARRAY_BUFFER_BINDING)},
        {"active unit", integer(GL_ACTIVE_TEXTURE)},
        {"draw framebuffer", integer(GL_DRAW_FRAMEBUFFER_BINDING)},
        {"renderbuffer", integer(GL_RENDERBUFFER_BINDING)},
        {"feedback", integer(GL_TRANSFORM_FEEDBACK_BINDING)},
        {"feedback buffer", integer(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING)},
    };
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i)
        state["viewport " + std::to_string(i)] = viewport[i];
    // The active unit is saved and restored after the loop, so the fingerprint does not change the
    // state it records.
    const GLint active = integer(GL_ACTIVE_TEXTURE);
    // Units 0 to 5 cover every unit these tests bind: 1, 2, 4 and 5.
    for (GLenum unit = 0; unit < 6; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        state["2d on " + std::to_string(unit)] = integer(GL_TEXTURE_BINDING_2D);
        state["cube on " + std::to_string(unit)] = integer(GL_TEXTURE_BINDING_CUBE_MAP);
    }
    glActiveTexture(static_cast<GLenum>(active));
    PipelineKey fixed;
    // The fixed state's key text becomes a map key, so any change in it makes the maps differ.
    fixed.state = currentFixedState();
    state[fixed.toText()] = 1;
    return state;
}

// Five instances of one point, indexed.
DrawCall instancedPoints()
{
    // One point drawn 5 times. Whether it is indexed is passed separately to capturePipelineKey.
    DrawCall call;
    call.mode = GL_POINTS;
    call.count = 1;
    call.instanceCount = 5;
    return call;
}

class PipelineWarmupGL : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // The shaders are written to files because Program::build reads them, and its identity
        // then names those paths.
        source = {dir.write("warm_vert.glsl", vertexSource), dir.write("warm_frag.glsl", fragmentSource)};
    }

    // A drawing setup that differs from GL's defaults everywhere a key looks.
    void setUpDraw()
    {
        program = Program::build(source);
        ASSERT_TRUE(program->linked);
        program->bind();
        // picture samples unit 2 and sky samples unit 4, the units the key records.
        program->setUniform("picture", 2);
        program->setUniform("sky", 4);
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(2, buffers);
        // Two buffers feed the two inputs: positions from the first at stride 24, and the integer
        // cell from the second at offset 16 with divisor 1. The key then numbers them buffer 0 and
        // buffer 1.
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 24, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
        glVertexAttribIPointer(3, 2, GL_SHORT, 24, reinterpret_cast<void*>(16));
        glVertexAttribDivisor(3, 1);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(3);
        glGenTextures(2, textures);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        // Each level halves both sides, never below 1, so 320x180 gets all 9 levels
        // fullMipChain(320) gives: 320 down to 1 wide.
        for (int level = 0, w = 320, h = 180; level < fullMipChain(320); ++level, w = std::max(1, w / 2), h = std::max(1, h / 2))
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA16F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glActiveTexture(GL_TEXTURE4);
        glBindTexture(GL_TEXTURE_CUBE_MAP, textures[1]);
        for (GLenum face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGB8, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        // A linear min filter needs no mipmaps, so the single-level cube is complete.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // Unit 1 is made active before the colour texture is bound, so units 2 and 4 keep their
        // textures.
        glActiveTexture(GL_TEXTURE1);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 16, 16, 0, GL_RED, GL_FLOAT, nullptr);
        // Colour goes on attachment 1 with draw buffers {NONE, ATTACHMENT1}, which the key records
        // as {GL_NONE, GL_R32F}.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, colour, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, 16, 16);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        const GLenum drawBuffers[] = {GL_NONE, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(2, drawBuffers);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_PROGRAM_POINT_SIZE);
        // The offsets are set, but fill offsetting stays off, so the key records 0 until the test
        // enables it.
        glPolygonOffset(2.0f, 4.0f);
        // A viewport away from the default makes the fingerprint catch a replay that changes it.
        glViewport(1, 2, 3, 4);
        EXPECT_NO_GL_ERROR();
    }

    void TearDown() override
    {
        // Undoes setUpDraw and returns blend, depth, point size and offsets to GL's defaults.
        // Deleting the zero names is ignored by GL, so this also runs for tests that never call
        // setUpDraw.
        Program::unbind();
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(2, buffers);
        glDeleteTextures(2, textures);
        glDeleteTextures(1, &colour);
        glDeleteRenderbuffers(1, &depth);
        glDeleteFramebuffers(1, &framebuffer);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDisable(GL_PROGRAM_POINT_SIZE);
        glPolygonOffset(0.0f, 0.0f);
        GlTest::TearDown();
    }

    TempDir dir;
    ProgramSource source;
    std::shared_ptr<Program> program;
    // Zero until setUpDraw fills them.
    GLuint vertexArray = 0, buffers[2] = {}, textures[2] = {}, framebuffer = 0, colour = 0, depth = 0;
};

TEST_F(PipelineWarmupGL, TheKeyOfADrawNamesItsProgramLayoutTexturesTargetAndState)
{
    setUpDraw();
    // Recorded as an indexed draw at a 640x360 picture, so picture-sized textures are stored as
    // fractions of that.
    const PipelineKey key = capturePipelineKey(instancedPoints(), true, {640, 360});
    EXPECT_NO_GL_ERROR();
    EXPECT_EQ(key.program, Program::identity(source));
    EXPECT_EQ(key.mode, static_cast<GLenum>(GL_POINTS));
    EXPECT_TRUE(key.indexed);
    EXPECT_TRUE(key.instanced);
    EXPECT_FALSE(key.capturing);
    ASSERT_EQ(key.inputs.size(), 2u);
    EXPECT_EQ(key.inputs[1].location, 3u);
    EXPECT_TRUE(key.inputs[1].integer);
    EXPECT_EQ(key.inputs[1].offset, 16);
    EXPECT_EQ(key.inputs[1].divisor, 1u);
    EXPECT_EQ(key.inputs[0].buffer, 0);
    EXPECT_EQ(key.inputs[1].buffer, 1) << "a second buffer";
    ASSERT_EQ(key.textures.size(), 2u);
    const SampledTexture& picture = key.textures[0];
    EXPECT_EQ(picture.unit, 2);
    EXPECT_EQ(picture.internalFormat, static_cast<GLenum>(GL_RGBA16F));
    // The level-0 height of 180 of 360 gives divisor 2 as well.
    EXPECT_EQ(picture.width.pictureDivisor, 2) << "320 of a 640-wide picture";
    EXPECT_EQ(picture.height.pictureDivisor, 2);
    // 0 stands for the full chain, here 9 levels. The cube's single level is recorded as 1.
    EXPECT_EQ(picture.levels, 0) << "the full chain";
    EXPECT_EQ(picture.minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(picture.wrapS, GL_CLAMP_TO_EDGE);
    const SampledTexture& sky = key.textures[1];
    EXPECT_EQ(sky.target, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(sky.width.pictureDivisor, 0) << "64 is a fixed size";
    EXPECT_EQ(sky.levels, 1);
    EXPECT_FALSE(key.target.window);
    ASSERT_EQ(key.samplers.size(), 2u);
    EXPECT_EQ(key.samplers[0].uniform, "picture");
    EXPECT_EQ(key.samplers[0].unit, 2);
    EXPECT_EQ(key.samplers[1].unit, 4);
    EXPECT_EQ(key.target.colour, (std::vector<GLenum>{GL_NONE, GL_R32F}));
    EXPECT_EQ(key.target.depth, static_cast<GLenum>(GL_DEPTH_COMPONENT32F));
    EXPECT_TRUE(key.state.blend);
    EXPECT_EQ(key.state.blendDstRgb, GL_ONE);
    EXPECT_TRUE(key.state.depthTest);
    EXPECT_FALSE(key.state.depthMask);
    EXPECT_TRUE(key.state.programPointSize);
    EXPECT_EQ(key.state.polygonOffsetUnits, 0.0f) << "offsets count only while offsetting is on";
    // Once fill offsetting is on, the units set in setUpDraw (4.0) appear in the key.
    glEnable(GL_POLYGON_OFFSET_FILL);
    EXPECT_EQ(capturePipelineKey(instancedPoints(), true, {640, 360}).state.polygonOffsetUnits, 4.0f);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

TEST_F(PipelineWarmupGL, ReplayingKeysOfEveryKindLeavesTheGlStateAsItWas)
{
    setUpDraw();
    const PipelineKey offscreen = capturePipelineKey(instancedPoints(), true, {640, 360});
    // A window target with default formats, triangles rather than points, non-indexed, and the
    // picture texture unbound.
    PipelineKey window = offscreen;
    window.target = TargetFormats{};
    window.mode = GL_TRIANGLES;
    window.indexed = false;
    window.textures[0].bound = false;
    PipelineKey capturing = offscreen;
    // A vertex-only program capturing outPosition, with rasterizer discard on and no textures.
    capturing.program = Program::identity(
        {.vertex = source.vertex, .captured = {{"outPosition"}, GL_INTERLEAVED_ATTRIBS}});
    capturing.capturing = true;
    capturing.state.rasterizerDiscard = true;
    capturing.textures.clear();
    PipelineKey handBuilt = offscreen;
    // An empty identity stands for a program built by hand, which the replay cannot rebuild.
    handBuilt.program.clear();

    // The show's program reads other units now than when the key was recorded.
    program->setUniform("picture", 5);
    program->setUniform("sky", 1);
    // The fingerprint is taken after the unit change, so it holds the state the replay has to give
    // back.
    const auto before = stateFingerprint();
    PipelineWarmup warmup;
    for (const PipelineKey& key : {offscreen, window, capturing, handBuilt})
        warmup.add(key);
    // warm(first, count, picture size) replays all four keys at 1280x720, so the picture texture
    // resolves to 1280 / 2 = 640 wide rather than the recorded 320.
    warmup.warm(0, warmup.size(), {1280, 720});
    EXPECT_NO_GL_ERROR();
    EXPECT_EQ(stateFingerprint(), before);
    EXPECT_EQ(warmup.replayedDraws(), 3u) << "one draw per key with a program; none for a program built by hand";
    GLint units[2] = {};
    glGetUniformiv(program->id, program->getUniformLocation("picture"), &units[0]);
    glGetUniformiv(program->id, program->getUniformLocation("sky"), &units[1]);
    EXPECT_EQ(units[0], 5);
    EXPECT_EQ(units[1], 1);
    // finish() must also leave every binding as it was.
    warmup.finish();
    EXPECT_NO_GL_ERROR();
    EXPECT_EQ(stateFingerprint(), before);
}

// A key with the parts a replay cannot copy left out: the program's
// identity (the replay binds it by hand) and texture sizes (scratch ones,
// of the same power-of-two-ness and mip levels).
std::string replayable(PipelineKey key)
{
    // Stripping the identity and texture sizes leaves the parts a replay can reproduce, so keys
    // are compared on layout, formats, units and state.
    key.program.clear();
    for (SampledTexture& texture : key.textures) {
        texture.width = {};
        texture.height = {};
    }
    return key.toText();
}

TEST_F(PipelineWarmupGL, AReplaySetsUpTheTexturesTargetsAndStateItsKeyWasRecordedFrom)
{
    setUpDraw();
    // Two 2D textures of different formats on units 0 and 1: making the
    // second scratch texture must not replace the first on its unit.
    const char* const twoPictures = R"(#version 330 core
uniform sampler2D near;
uniform sampler2D far;
out vec4 colour;
void main() { colour = texture(near, vec2(0.5)) + texture(far, vec2(0.5)).rrrr; }
)";
    // The setup's vertex shader with a fragment shader sampling two 2D textures, on units 0 and 1.
    const ProgramSource both{source.vertex, dir.write("two_frag.glsl", twoPictures)};
    const std::shared_ptr<Program> drawn = Program::build(both);
    ASSERT_TRUE(drawn->linked);
    drawn->bind();
    drawn->setUniform("near", 0);
    drawn->setUniform("far", 1);
    GLuint pictures[2] = {};
    glGenTextures(2, pictures);
    // Two formats on one target: a replay that reused a single scratch texture, or rebound unit 0
    // while making the second, would record the wrong format.
    const GLint formats[2] = {GL_RGBA8, GL_R32F};
    for (GLuint unit = 0; unit < 2; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, pictures[unit]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // Both textures are a fixed 20x12, with one level.
        glTexImage2D(GL_TEXTURE_2D, 0, formats[unit], 20, 12, 0, unit ? GL_RED : GL_RGBA, GL_FLOAT, nullptr);
    }
    const PipelineKey recorded = capturePipelineKey(instancedPoints(), true, {640, 360});
    ASSERT_EQ(recorded.textures.size(), 2u);

    std::vector<std::string> replayed;
    // The observer runs during each replayed draw. It records a key from the state the replay set
    // up, using the replayed key's mode, indexing and an instance count of 2 or 1.
    PipelineWarmup::replayObserver = [&replayed](const PipelineKey& key) {
        DrawCall call;
        call.mode = key.mode;
        call.instanceCount = key.instanced ? 2 : 1;
        replayed.push_back(replayable(capturePipelineKey(call, key.indexed, {640, 360})));
    };
    PipelineWarmup warmup;
    warmup.add(recorded);
    warmup.warm(0, 1, {640, 360});
    warmup.finish();
    // The observer is static, so it is cleared before `replayed` goes out of scope and no later
    // test calls into it.
    PipelineWarmup::replayObserver = nullptr;
    EXPECT_NO_GL_ERROR();
    glDeleteTextures(2, pictures);
    ASSERT_EQ(replayed.size(), 1u);
    // The state seen mid-replay matches the recorded key in everything replayable.
    EXPECT_EQ(replayed.front(), replayable(recorded));
}

TEST_F(PipelineWarmupGL, AProgramBuiltOnlyLaterIsBuiltAheadAndHandedToThatBuild)
{
    // The LATER define gives an identity that no program has been built with yet, as the ASSERT
    // below checks.
    const ProgramSource later{source.vertex, source.fragment, "", {{"LATER", "1", FragmentStageBit}}};
    PipelineKey key;
    key.program = Program::identity(later);
    // One float xyzw input at location 0, stride 16, is enough layout for a replayed draw.
    key.inputs = {{0, 4, GL_FLOAT, false, false, 16, 0, 0}};
    ASSERT_TRUE(Program::builtWithIdentity(key.program).empty());
    PipelineWarmup warmup;
    warmup.add(key);
    warmup.warm(0, 1, {640, 360});
    warmup.finish();
    EXPECT_NO_GL_ERROR();
    // warm compiled the program from its identity and kept it under that identity.
    const auto ahead = Program::builtWithIdentity(key.program);
    ASSERT_EQ(ahead.size(), 1u);
    EXPECT_EQ(warmup.replayedDraws(), 1u);
    EXPECT_EQ(Program::build(later), ahead.front()) << "the first build takes the program built ahead";
    EXPECT_NE(Program::build(later), ahead.front()) << "a second build compiles its own";
}

TEST(PipelineWarmupFile, BadLinesAreSkippedAndTheRestRead)
{
    TempDir dir;
    PipelineKey key;
    // A five-field identity whose fields are plain file names.
    key.program = "v.glsl|f.glsl|||";
    const struct {
        std::string text;
        std::size_t keys;
        std::string message; // after "PipelineWarmup::load: <path>"
    } cases[] = {
        {"# comment\n\n" + key.toText() + "\nprogram broken\n" + key.toText() + "\n", 2,
         ":4: expected 'draw'; line skipped"},
        {key.toText() + "\nprogram broken\nprogram\x01\n" + key.toText() + "\nnonsense\n", 2,
         ":2: expected 'draw'; line skipped, and 2 more bad lines"},
    };
    for (const auto& c : cases) {
        // The same file name is written each time, replacing the previous case's text.
        const std::string path = dir.write("pipelines.txt", c.text);
        PipelineWarmup warmup;
        testing::internal::CaptureStderr();
        // Loading succeeds as long as some line gave a key, even with bad lines.
        EXPECT_TRUE(warmup.load(path));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "PipelineWarmup::load: " + path + c.message + "\n");
        EXPECT_EQ(warmup.size(), c.keys);
    }
}

TEST(PipelineWarmupFile, AListThatGivesNoKeySaysWhyInOneLine)
{
    TempDir dir;
    const std::string huge = dir.write("huge.txt", "");
    // One byte over the limit is reported as 17 MiB, so the size in the message is rounded up to
    // whole MiB. The file is sparse, so no data is written.
    std::filesystem::resize_file(huge, PipelineWarmup::largestList + 1); // sparse
    // A directory named like a list shows that load checks for a regular file, not just a readable
    // path.
    std::filesystem::create_directory(dir.path() / "folder.txt");
    const struct {
        std::string path;
        std::string message; // after "PipelineWarmup::load: "
    } cases[] = {
        {dir.path().string() + "/none.txt", "cannot read '" + dir.path().string() + "/none.txt': file not found"},
        {(dir.path() / "folder.txt").string(),
         "cannot read '" + (dir.path() / "folder.txt").string() + "': not a regular file"},
        {huge, "cannot read '" + huge + "': 17 MiB, more than a pipeline list may hold (16 MiB)"},
        {dir.write("comments.txt", "# recorded by nobody\n\n"),
         "cannot read '" + (dir.path() / "comments.txt").string() + "': no pipelines in it"},
    };
    // Each failure ends with the same note that shaders will compile at their first draw.
    for (const auto& c : cases) {
        PipelineWarmup warmup;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(warmup.load(c.path));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "PipelineWarmup::load: " + c.message + "; shaders compile at their first draw\n");
    }
    // Two bad lines and no key: load fails, and one message names the first bad line and counts
    // the other.
    const std::string garbage = dir.write("garbage.txt", "x\ny\n");
    PipelineWarmup warmup;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(warmup.load(garbage));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PipelineWarmup::load: " + garbage + ":1: expected 'program'; line skipped, and 1 more bad lines\n")
        << "bad lines alone are told of once";
}

} // namespace
