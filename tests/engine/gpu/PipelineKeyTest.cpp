// Pipeline keys as text, without a GL context: every field survives the
// round trip, lines the writer did not write are refused with a reason,
// texture sizes that follow the picture resolve at another picture size,
// and program identities name their source unambiguously.
#include "engine/gpu/PipelineKey.h"
#include "engine/gpu/Program.h"

#include <gtest/gtest.h>

namespace {

using namespace nolvar;

// A key with every field away from its default.
PipelineKey unusualKey()
{
    // Builds a key with every field away from its default, so a field lost in the round trip would
    // change the text.
    PipelineKey key;
    // The file names hold a space and a '|', and the define's value holds commas and parentheses.
    // The captured names are in separate mode, so the identity's escaping is exercised.
    key.program = Program::identity({"data/shaders/a vert.glsl", "data/shaders/b|frag.glsl", "g.glsl",
                                     {{"USE_X", "vec3(1, 2, 3)", FragmentStageBit}}, {{"outA", "outB"}, GL_SEPARATE_ATTRIBS}});
    key.mode = GL_POINTS;
    key.indexed = true;
    key.instanced = true;
    key.capturing = true;
    // The second input carries a trailing field, read back below as buffer 1, with offset 4096.
    // The third has its integer flag set.
    key.inputs = {{0, 4, GL_FLOAT, false, false, 64, 0, 0}, {5, 2, GL_UNSIGNED_BYTE, true, false, 8, 4096, 1, 1},
                  {6, 1, GL_INT, false, true, 4, 12, 0}};
    SampledTexture texture;
    texture.unit = 3;
    texture.target = GL_TEXTURE_CUBE_MAP;
    texture.bound = true;
    texture.internalFormat = GL_RGBA16F;
    // Width 320 with divisor 2. Height has divisor 0, so it is a fixed 512.
    texture.width = {320, 2};
    texture.height = {512, 0};
    texture.levels = 4;
    texture.minFilter = GL_LINEAR_MIPMAP_LINEAR;
    texture.wrapS = GL_CLAMP_TO_EDGE;
    texture.compareMode = GL_COMPARE_REF_TO_TEXTURE;
    texture.swizzle[3] = GL_ONE;
    // An unbound texture with only its unit set must also survive.
    SampledTexture unbound;
    unbound.unit = 4;
    unbound.bound = false;
    key.textures = {texture, unbound};
    // Sampler names with brackets and a space test that names keep their characters in the line.
    key.samplers = {{"maps[1]", 3}, {"odd name", 4}};
    key.target.window = false;
    // GL_NONE sits between two formats, so colour slots keep their positions.
    key.target.colour = {GL_RGBA8, GL_NONE, GL_R32F};
    key.target.depth = GL_DEPTH24_STENCIL8;
    key.target.depthStencilShared = true;
    key.state.blend = true;
    key.state.blendSrcRgb = GL_SRC_ALPHA;
    key.state.colourMask = 0x7;
    key.state.depthFunc = GL_EQUAL;
    key.state.depthMask = false;
    key.state.cull = true;
    key.state.programPointSize = true;
    key.state.rasterizerDiscard = true;
    key.state.clipDistances = 0x5;
    key.state.polygonOffsetFactor = 1.5f;
    key.state.polygonOffsetUnits = -0.1f;
    return key;
}

TEST(PipelineKeyText, EveryFieldSurvivesTheRoundTrip)
{
    const PipelineKey key = unusualKey();
    const std::string line = key.toText();
    // One key is one line, so a list file holds a key per line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    std::string error;
    const auto read = PipelineKey::fromText(line, error);
    ASSERT_TRUE(read) << error;
    // Writing the read key again gives the same text, so reading loses nothing the writer wrote.
    EXPECT_EQ(read->toText(), line);
    EXPECT_EQ(read->program, key.program);
    ASSERT_EQ(read->inputs.size(), 3u);
    EXPECT_EQ(read->inputs[1].offset, 4096);
    EXPECT_EQ(read->inputs[2].integer, true);
    ASSERT_EQ(read->textures.size(), 2u);
    EXPECT_EQ(read->textures[0].width.pictureDivisor, 2);
    EXPECT_EQ(read->textures[0].swizzle[3], GL_ONE);
    EXPECT_FALSE(read->textures[1].bound);
    ASSERT_EQ(read->samplers.size(), 2u);
    EXPECT_EQ(read->samplers[1].uniform, "odd name");
    EXPECT_EQ(read->samplers[1].unit, 4);
    EXPECT_EQ(read->target.colour, (std::vector<GLenum>{GL_RGBA8, GL_NONE, GL_R32F}));
    EXPECT_EQ(read->state.clipDistances, 0x5u);
    EXPECT_TRUE(read->state.rasterizerDiscard);
    EXPECT_EQ(read->inputs[1].buffer, 1);
    // Exact equality: -0.1f has to come back bit for bit, so the text form must not round.
    EXPECT_EQ(read->state.polygonOffsetUnits, -0.1f) << "floats read back exactly";
}

TEST(PipelineKeyText, LinesTheWriterDidNotWriteAreRefusedWithAReason)
{
    const std::string good = unusualKey().toText();
    const struct {
        std::string line;
        const char* reason;
    } cases[] = {
        {"", "expected 'program'"},
        {"program x", "expected 'draw'"},
        {good.substr(0, good.size() / 2), ""},
        {good + " 7", "unexpected '7' at the end"},
        {"program x draw 4 0 0 0 inputs many", "a field is not a number"},
    };
    // Each refusal must come with a message containing its reason. The empty reason of the
    // half-line case is found at position 0, so that case only needs some message.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(PipelineKey::fromText(c.line, error)) << c.line;
        EXPECT_FALSE(error.empty()) << c.line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " -> " << error;
    }
}

TEST(PipelineKeyText, PictureSizedTexturesResolveAtAnyPictureSize)
{
    PipelineKey key;
    SampledTexture half;
    half.width = {640, 2};
    half.height = {360, 2};
    SampledTexture fixed;
    fixed.width = {1, 0};
    fixed.height = {1, 0};
    key.textures = {half, fixed};
    // A divisor of 2 at a 160x90 picture gives 160 / 2 = 80 and 90 / 2 = 45. Resolved sizes carry
    // divisor 0, and fixed sizes stay as they were.
    const PipelineKey resolved = key.resolvedAt({160, 90});
    EXPECT_EQ(resolved.textures[0].width.texels, 80);
    EXPECT_EQ(resolved.textures[0].height.texels, 45);
    EXPECT_EQ(resolved.textures[1].width.texels, 1);
    EXPECT_EQ(resolved.textures[0].width.pictureDivisor, 0);
    // Keys recorded at two sizes compare equal once resolved at one.
    PipelineKey small = key;
    small.textures[0].width = {80, 0}; // recorded at 160x90, where 80 also reads as fixed
    small.textures[0].height = {45, 0};
    // Comparing whole text shows that nothing besides the sizes differs once both keys are
    // resolved at one picture size.
    EXPECT_EQ(small.resolvedAt({160, 90}).toText(), resolved.toText());
}

TEST(PipelineKeyText, FullMipChains)
{
    // The level count of a full chain is floor(log2 n) + 1. For example, 3 gives 2, 640 gives 10
    // (512 <= 640 < 1024), and 2048 gives 12.
    const int cases[][2] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {640, 10}, {2048, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(fullMipChain(c[0]), c[1]) << c[0];
}

TEST(ProgramIdentity, NamesTheWholeSourceAndReadsBack)
{
    // Paths with ',', '=', '@' and '%', and a define value with '|' and ',', check that separators
    // inside fields are escaped.
    const ProgramSource source{"v,1.glsl", "f=@%.glsl", "", {{"A", "1", VertexStageBit}, {"B_C", "x|y,z", AllStageBits}},
                               {{"outPosition", "outLife"}, GL_INTERLEAVED_ATTRIBS}};
    const std::string identity = Program::identity(source);
    // No space, so the identity stays one token in a key's line.
    EXPECT_EQ(identity.find(' '), std::string::npos);
    const auto read = Program::sourceOfIdentity(identity);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->vertex, source.vertex);
    EXPECT_EQ(read->fragment, source.fragment);
    EXPECT_EQ(read->geometry, "");
    ASSERT_EQ(read->defines.size(), 2u);
    EXPECT_EQ(read->defines[1].value, "x|y,z");
    EXPECT_EQ(read->defines[0].stages, static_cast<unsigned>(VertexStageBit));
    EXPECT_EQ(read->captured.names, source.captured.names);
    EXPECT_EQ(read->captured.mode, static_cast<GLenum>(GL_INTERLEAVED_ATTRIBS));
    // Rebuilding the identity from the read source gives the same string, so identities compare as
    // exact names of their source.
    EXPECT_EQ(Program::identity(*read), identity);

    ProgramSource otherDefine = source;
    otherDefine.defines[0].value = "2";
    EXPECT_NE(Program::identity(otherDefine), identity);
    EXPECT_EQ(Program::identity({}), "") << "a program built by hand has no identity";
    // A string of only three '|' fields is not an identity.
    EXPECT_FALSE(Program::sourceOfIdentity("only|three|fields"));
}

} // namespace
