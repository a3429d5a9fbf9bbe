// The post-processing and loading-screen shaders under data/shaders/ on a real
// context. Every program the show builds from them compiles, links and
// exposes the uniforms its callers set; and each pass, drawn once into a small
// framebuffer from a known picture, does what its callers rely on: copies are
// exact, the fade passes through black, the blur spreads light symmetrically
// without losing it, FXAA touches only edges, the film grade darkens corners,
// splits colours and flashes to white, the loading screen shows progress.
#include "engine/gpu/Buffer.h"
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Shader.h"
#include "engine/gpu/ShaderInterface.h"
#include "engine/gpu/Texture.h"
#include "engine/gpu/VertexArray.h"
#include "tests/support/GlTest.h"

#include <glm/gtc/noise.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace nolvar;

namespace {

// Loads the two stages from data/shaders/ as the show does: through
// `Program::create`, or by hand with FXAA_PRESET defined when `preset` is set.
std::shared_ptr<Program> buildProgram(const std::string& vertexStem, const std::string& fragmentStem,
                                      const char* preset = nullptr)
{
    // The stem is joined to data/shaders/ and ".glsl", so "copy_frag" becomes the relative path
    // data/shaders/copy_frag.glsl.
    const std::string vertexPath = "data/shaders/" + vertexStem + ".glsl";
    const std::string fragmentPath = "data/shaders/" + fragmentStem + ".glsl";
    // Without a preset the show's own loader is used; the hand-built path exists only so a define
    // can be placed on the fragment stage.
    if (!preset)
        return Program::create(vertexPath.c_str(), fragmentPath.c_str());
    auto vertex = std::make_shared<Shader>();
    vertex->loadFile(vertexPath.c_str(), GL_VERTEX_SHADER);
    auto fragment = std::make_shared<Shader>();
    // FXAA_PRESET is set on the fragment stage only, and before its source is loaded; the vertex
    // stage gets no define.
    fragment->define("FXAA_PRESET", preset);
    fragment->loadFile(fragmentPath.c_str(), GL_FRAGMENT_SHADER);
    auto program = std::make_shared<Program>();
    program->attach(vertex);
    program->attach(fragment);
    // The link result is not checked here; callers read `linked` themselves, as the link test and
    // `run` both do.
    program->link();
    return program;
}

// ---------------------------------------------------------------------------
// Every program compiles, links and has the uniforms its callers set.

struct ProgramCase {
    // Used as the gtest name suffix, so it may hold only letters, digits and underscores; the
    // hyphenated stems therefore live in `fragment`, not here.
    const char* name;
    const char* vertex;
    const char* fragment;
    const char* preset; // FXAA_PRESET value, or null for no define
    // Each must report a location other than -1. A GL compiler drops uniforms that the shader
    // declares but never uses, so an unused uniform fails here just as a missing one does.
    std::vector<const char*> uniforms;
};

// Shared by all seven FXAA rows, since every preset is set up with the same two uniforms.
const std::vector<const char*> fxaaUniforms{"colorSampler", "rcpFrame"};

// The last row builds fxaa_frag through `Program::create` with no FXAA_PRESET define, so the
// shader's own default must also compile. The draw tests cover only presets 0 to 5.
const ProgramCase programCases[] = {
    {"blit", "postprocess_vert", "blit_frag", nullptr, {"tex0"}},
    {"transitionFade", "postprocess_vert", "transitionFade_frag", nullptr,
     {"texSequenceFrom", "texSequenceTo", "transitionTime"}},
    {"flash", "postprocess_vert", "flash_frag", nullptr, {"tex0", "flashColor"}},
    {"postprocess", "postprocess_vert", "postprocess_frag", nullptr,
     {"colorTexture", "noiseTexture", "gammaCoef", "vignet", "chromaticVisibility", "chromaticStrength",
      "chromaticVariation", "flashColor", "time", "noiseTime"}},
    {"copy", "quad_vert", "copy_frag", nullptr, {"colorSampler"}},
    {"blur", "quad_vert", "blur_frag", nullptr, {"colorSampler", "scale"}},
    {"brightLum", "quad_vert", "bright-lum_frag", nullptr, {"colorSampler"}},
    {"brightMap", "quad_vert", "bright-map_frag", nullptr, {"colorSampler"}},
    {"combine", "quad_vert", "combine_frag", nullptr, {"colorSampler_0", "colorSampler_1", "strength"}},
    {"loading", "quad_vert", "loading_frag", nullptr, {"tex0", "loadingTime"}},
    {"fxaaPreset0", "quad_vert", "fxaa_frag", "0", fxaaUniforms},
    {"fxaaPreset1", "quad_vert", "fxaa_frag", "1", fxaaUniforms},
    {"fxaaPreset2", "quad_vert", "fxaa_frag", "2", fxaaUniforms},
    {"fxaaPreset3", "quad_vert", "fxaa_frag", "3", fxaaUniforms},
    {"fxaaPreset4", "quad_vert", "fxaa_frag", "4", fxaaUniforms},
    {"fxaaPreset5", "quad_vert", "fxaa_frag", "5", fxaaUniforms},
    {"fxaaDefaultPreset", "quad_vert", "fxaa_frag", nullptr, fxaaUniforms},
};

class ShaderProgramFilesTest : public GlTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ShaderProgramFilesTest, LinksWithEveryUniformItsCallersSet)
{
    // ASSERT rather than EXPECT: a program that failed to link would report -1 for every uniform,
    // so the uniform checks are skipped after a link failure.
    const ProgramCase& c = GetParam();
    auto program = buildProgram(c.vertex, c.fragment, c.preset);
    ASSERT_TRUE(program->linked) << c.fragment;
    for (const char* uniform : c.uniforms)
        EXPECT_NE(program->getUniformLocation(uniform), -1) << c.fragment << " lacks " << uniform;
    EXPECT_NO_GL_ERROR();
}

// The test names become e.g. .../blit or .../fxaaPreset3, taken from `name`.
INSTANTIATE_TEST_SUITE_P(PostShaders, ShaderProgramFilesTest, ::testing::ValuesIn(programCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Passes drawn into a framebuffer.

// An RGBA8 picture, bottom row first, as GL stores it.
struct Picture {
    int width = 0;
    int height = 0;
    // width * height * 4 bytes; row y starts at byte y * width * 4, so row 0 is the bottom row, as
    // both glTexImage2D and glReadPixels expect.
    std::vector<std::uint8_t> rgba;

    // Every pixel gets r, g, b and an opaque alpha; the default is opaque black.
    Picture(int w, int h, std::uint8_t r = 0, std::uint8_t g = 0, std::uint8_t b = 0)
        : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, r, g, b);
    }

    // x must be in 0..width-1 and y in 0..height-1, since operator[] does not check. Example: (2,
    // 1) in a 3-wide picture is byte (1 * 3 + 2) * 4 = 20.
    std::uint8_t* at(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    // `c` is 0, 1, 2 or 3 for red, green, blue or alpha.
    int channel(int x, int y, int c) const { return at(x, y)[c]; }

    void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        std::uint8_t* p = at(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
        // Alpha is always forced to 255, so only the constructor's byte layout and
        // `withLumaInAlpha` or direct writes give other alphas.
        p[3] = 255;
    }

    // Mean of channel `c` over the square of side 2 * radius + 1 around (x, y).
    double mean(int x, int y, int radius, int c) const
    {
        // The whole square must lie inside the picture. Example: radius 3 at (92, 50) in a 96x54
        // picture reaches (95, 53), the last pixel.
        double sum = 0.0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                sum += channel(x + dx, y + dy, c);
        // The divisor is (2r + 1)^2, e.g. 49 for radius 3; radius 0 returns the pixel itself.
        return sum / ((2 * radius + 1) * (2 * radius + 1));
    }
};

// The picture with the Rec. 601 luma of each pixel in its alpha, the form in
// which the film grade hands its frame to FXAA.
Picture withLumaInAlpha(Picture picture)
{
    // The picture is taken by value, so the caller's copy is left as it was.
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        const double luma = 0.299 * picture.rgba[i] + 0.587 * picture.rgba[i + 1] + 0.114 * picture.rgba[i + 2];
        // The weights sum to 1, so white gives 255.0 + 0.5 and the cast yields 255 without
        // overflow. Example: (90, 140, 200) gives 26.91 + 82.18 + 22.8 = 131.89, which rounds to
        // 132.
        picture.rgba[i + 3] = static_cast<std::uint8_t>(luma + 0.5);
    }
    return picture;
}

// The largest difference of any colour channel between two pictures.
int largestRgbDifference(const Picture& a, const Picture& b)
{
    int largest = 0;
    // `b` must have at least as many bytes as `a`; every fourth byte (alpha) is skipped.
    for (std::size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3)
            largest = std::max(largest, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return largest;
}

// Fixed pseudo-random colours in 32..223, so fades and flashes have room on
// both sides.
Picture patternPicture(int w, int h)
{
    Picture picture(w, h);
    // A fixed seed, so every call with the same size returns the same picture, and every pass sees
    // the same input.
    unsigned state = 12345u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t rgb[3];
            for (auto& value : rgb) {
                // Unsigned arithmetic wraps modulo 2^32, which is well defined. Red, green and
                // blue take three successive draws.
                state = state * 1103515245u + 12345u;
                // (state >> 16) % 192 lies in 0..191, so each channel lies in 32..223.
                value = static_cast<std::uint8_t>(32 + (state >> 16) % 192);
            }
            picture.set(x, y, rgb[0], rgb[1], rgb[2]);
        }
    return picture;
}

// A texture with GL's default (repeating) wrap mode and linear filtering,
// holding `picture`.
std::shared_ptr<Texture> uploadPicture(const Picture& picture)
{
    auto texture = std::make_shared<Texture>(GL_TEXTURE_2D);
    // Unit 0 is made active before binding, so the upload cannot replace a texture bound on
    // another unit.
    Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    // RGBA8 rows are width * 4 bytes, always a multiple of the default 4-byte unpack alignment, so
    // rows are read without padding.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.rgba.data());
    // GL's default minifying filter uses mipmaps, and this texture has only level 0. Without a
    // non-mipmap filter the texture would be incomplete and would sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texture->unbind();
    return texture;
}

// The composite's noise: 512x512 R32F periodic gradient noise, 8 cells across.
std::shared_ptr<Texture> makeNoiseTexture()
{
    constexpr int size = 512;
    std::vector<float> values(size * size);
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
            values[i * size + j] = glm::perlin(glm::vec2((j + 0.5f) / size * 8.0f, (i + 0.5f) / size * 8.0f),
                                               glm::vec2(8.0f, 8.0f));
    auto texture = std::make_shared<Texture>(GL_TEXTURE_2D);
    Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    // R32F stores unclamped floats, so negative noise values survive upload.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, size, size, 0, GL_RED, GL_FLOAT, values.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    texture->unbind();
    return texture;
}

using Samplers = std::vector<std::pair<const char*, std::shared_ptr<Texture>>>;
using UniformSetter = std::function<void(Program&)>;

// Draws the full-screen triangle with a program into an RGBA8 target.
class ShaderPassTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // Three vertices of six floats each: a four-float position, then two texture-coordinate
        // floats. The triangle with corners (-1, -1), (3, -1) and (-1, 3) covers the whole clip
        // square.
        const float corners[] = {-1, -1, 0, 1, 0, 0, 3, -1, 0, 1, 1, 0, -1, 3, 0, 1, 0, 1};
        // The vertex array is bound first so the attribute setup below is recorded in it.
        vertexArray.bind();
        triangle = makeVertexBuffer(corners, sizeof corners, GL_STATIC_DRAW);
        // Each glVertexAttribPointer call captures the buffer bound at that moment, so the buffer
        // must be bound before those calls.
        triangle->bind();
        glEnableVertexAttribArray(AttribPosition);
        // The stride is 24 bytes (six floats); texture coordinates start 16 bytes in, after the
        // four position floats.
        glVertexAttribPointer(AttribPosition, 4, GL_FLOAT, GL_FALSE, 24, nullptr);
        glEnableVertexAttribArray(AttribTexCoord);
        glVertexAttribPointer(AttribTexCoord, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(16));
        VertexArray::unbind();
        triangle->unbind();
        EXPECT_NO_GL_ERROR();
    }

    void TearDown() override
    {
        // Leaves no framebuffer or program bound before the base teardown runs.
        framebuffer->unbind();
        Program::unbind();
        GlTest::TearDown();
    }

    // Runs `program` once over a `width` x `height` target cleared to grey
    // (so a pass that draws nothing shows) and reads the result back.
    Picture run(const std::shared_ptr<Program>& program, const Samplers& samplers, int width, int height,
                const UniformSetter& setUniforms = {})
    {
        EXPECT_TRUE(program->linked);
        // Each call gets a new target attached to the one shared framebuffer, so earlier results
        // are not overwritten on the GPU.
        auto target = createRenderTexture(width, height);
        framebuffer->bind();
        framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, target);
        // The viewport must match the target, or the triangle would cover only part of it or spill
        // past it.
        glViewport(0, 0, width, height);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // glUniform* writes to the bound program, so the program is bound before the sampler and
        // setter uniforms are set.
        program->bind();
        // The sampler at index i goes to texture unit i. A name the program lacks gives location
        // -1, which glUniform1i silently ignores, so a misspelt sampler shows up only as a wrong
        // picture.
        for (std::size_t unit = 0; unit < samplers.size(); ++unit) {
            Texture::setActiveUnit(GL_TEXTURE0 + static_cast<GLenum>(unit));
            samplers[unit].second->bind();
            glUniform1i(program->getUniformLocation(samplers[unit].first), static_cast<GLint>(unit));
        }
        Texture::setActiveUnit(GL_TEXTURE0);
        // The setter runs with this program bound, so its glUniform calls reach it.
        if (setUniforms)
            setUniforms(*program);
        vertexArray.bind();
        glDrawArrays(GL_TRIANGLES, 0, 3);
        VertexArray::unbind();
        Picture result(width, height);
        // Read while the framebuffer is still bound, so the target is read, bottom row first,
        // straight into Picture's layout. The alpha that `Picture` set to 255 is overwritten with
        // the pass's own alpha.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, result.rgba.data());
        framebuffer->unbind();
        Program::unbind();
        EXPECT_NO_GL_ERROR();
        return result;
    }

    VertexArray vertexArray;
    std::shared_ptr<VertexBuffer> triangle;
    // One framebuffer object serves every `run` in a test; only its colour attachment changes.
    std::shared_ptr<FrameBuffer> framebuffer = std::make_shared<FrameBuffer>();
};

// --- Copies -----------------------------------------------------------------

struct CopyCase {
    const char* name;
    const char* vertex;
    const char* fragment;
    // The sampler uniform that the fragment stage reads its input from.
    const char* sampler;
};

class CopyPassTest : public ShaderPassTest, public ::testing::WithParamInterface<CopyCase> {};

// A zero difference holds only if each fragment samples its own texel centre, where linear
// filtering returns the texel unchanged.
TEST_P(CopyPassTest, ReproducesItsInputExactly)
{
    const CopyCase& c = GetParam();
    const Picture input = patternPicture(37, 21);
    const Picture output = run(buildProgram(c.vertex, c.fragment), {{c.sampler, uploadPicture(input)}}, 37, 21);
    EXPECT_EQ(largestRgbDifference(output, input), 0);
}

// The flash pass with its flash left unset is a plain copy.
INSTANTIATE_TEST_SUITE_P(PostShaders, CopyPassTest,
                         ::testing::Values(CopyCase{"blit", "postprocess_vert", "blit_frag", "tex0"},
                                           CopyCase{"copy", "quad_vert", "copy_frag", "colorSampler"},
                                           CopyCase{"flash", "postprocess_vert", "flash_frag", "tex0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// 16x8 into 8x4: each output pixel centre falls on the shared corner of a 2x2 input block, so
// bilinear weights are a quarter each. Example: output x = 0 samples at input texel coordinate
// 1.0, midway between the centres 0.5 and 1.5.
TEST_F(ShaderPassTest, CopyAtHalfSizeAveragesEachTwoByTwoBlock)
{
    const Picture input = patternPicture(16, 8);
    const Picture output = run(buildProgram("quad_vert", "copy_frag"), {{"colorSampler", uploadPicture(input)}}, 8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c) {
                const double block = (input.channel(2 * x, 2 * y, c) + input.channel(2 * x + 1, 2 * y, c) +
                                      input.channel(2 * x, 2 * y + 1, c) + input.channel(2 * x + 1, 2 * y + 1, c)) /
                                     4.0;
                // A tolerance of 1 allows for 8-bit rounding of the averaged value.
                EXPECT_NEAR(output.channel(x, y, c), block, 1.0) << "at " << x << "," << y;
            }
}

TEST_F(ShaderPassTest, FlashBlendsTowardsItsColourByItsAlpha)
{
    const Picture input = patternPicture(8, 8);
    auto program = buildProgram("postprocess_vert", "flash_frag");
    // The program is built once and reused, but the picture is uploaded anew for each draw.
    auto flashWith = [&](float alpha) {
        return run(program, {{"tex0", uploadPicture(input)}}, 8, 8, [alpha](Program& p) {
            glUniform4f(p.getUniformLocation("flashColor"), 1.0f, 0.5f, 0.0f, alpha);
        });
    };
    const Picture full = flashWith(1.0f);
    const Picture half = flashWith(0.5f);
    // Green is 0.5 * 255 = 127.5, stored as 128 in 8 bits, which lies within the tolerance of 1.
    const int flash[3] = {255, 128, 0};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(full.channel(x, y, c), flash[c], 1);
                // Alpha 0.5 lands midway between input and flash. Example: input red 100 and flash
                // red 255 give 177.5.
                EXPECT_NEAR(half.channel(x, y, c), (input.channel(x, y, c) + flash[c]) / 2.0, 1.0);
            }
}

// --- Transition fade ----------------------------------------------------------

struct FadeCase {
    float time;
    double fromShare; // how much of the outgoing picture shows
    double toShare;   // how much of the incoming picture shows
    double tolerance; // in 8-bit steps
};

class TransitionFadeTest : public ShaderPassTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(TransitionFadeTest, FadesOutThenInThroughBlack)
{
    const FadeCase& c = GetParam();
    const Picture from = patternPicture(16, 9);
    // The incoming side is flat, so its expected value does not depend on position.
    Picture to(16, 9, 200, 120, 40);
    const Picture output =
        run(buildProgram("postprocess_vert", "transitionFade_frag"),
            {{"texSequenceFrom", uploadPicture(from)}, {"texSequenceTo", uploadPicture(to)}}, 16, 9,
            [&c](Program& p) { glUniform1f(p.getUniformLocation("transitionTime"), c.time); });
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                // Example at t = 0.75: 0 * from + 0.5 * (200, 120, 40) expects (100, 60, 20)
                // everywhere.
                const double expected = from.channel(x, y, ch) * c.fromShare + to.channel(x, y, ch) * c.toShare;
                EXPECT_NEAR(output.channel(x, y, ch), expected, c.tolerance) << "t = " << c.time;
            }
}

// Between the fixed points only the side that is fading shows, partly:
// smoothstep(0, 0.5, 0.25) = 0.5, so a quarter of the way it is half gone.
INSTANTIATE_TEST_SUITE_P(PostShaders, TransitionFadeTest,
                         ::testing::Values(FadeCase{0.0f, 1.0, 0.0, 0.0}, FadeCase{0.25f, 0.5, 0.0, 1.0},
                                           FadeCase{0.5f, 0.0, 0.0, 0.0}, FadeCase{0.75f, 0.0, 0.5, 1.0},
                                           FadeCase{1.0f, 0.0, 1.0, 0.0}));

// --- Blur ----------------------------------------------------------------

struct BlurCase {
    const char* name;
    int stepX; // the blur axis, one texel
    int stepY;
};

class BlurPassTest : public ShaderPassTest, public ::testing::WithParamInterface<BlurCase> {};

TEST_P(BlurPassTest, SpreadsAPointSymmetricallyAlongItsAxisAndKeepsItsLight)
{
    const BlurCase& c = GetParam();
    constexpr int size = 33;
    // A single white pixel in the middle of 33x33 leaves 16 texels on each side, so samples up to
    // 12 away stay inside without wrapping.
    constexpr int centre = 16;
    Picture input(size, size);
    input.set(centre, centre, 255, 255, 255);
    const Picture output = run(buildProgram("quad_vert", "blur_frag"), {{"colorSampler", uploadPicture(input)}}, size,
                               size, [&c](Program& p) {
                                   // A scale of step / size is one texel in texture coordinates,
                                   // e.g. (1/33, 0) for the horizontal case.
                                   glUniform2f(p.getUniformLocation("scale"), float(c.stepX) / size,
                                               float(c.stepY) / size);
                               });
    // Reads red at `distance` texels along the blur axis; negative distances go left or down.
    auto along = [&](int distance) { return output.channel(centre + distance * c.stepX, centre + distance * c.stepY, 0); };

    for (int d = 1; d <= 12; ++d)
        EXPECT_NEAR(along(d), along(-d), 1) << "asymmetric at distance " << d;
    // Values must fall strictly over the first four steps out from the centre, and still be lit at
    // 5, but be dark by 8.
    for (int d = 0; d < 4; ++d)
        EXPECT_GT(along(d), along(d + 1)) << "not falling off at distance " << d;
    EXPECT_GT(along(5), 0) << "kernel too narrow";
    EXPECT_EQ(along(8), 0) << "kernel reaches too far";

    double light = 0.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            light += output.channel(x, y, 0);
            // For the horizontal case only row 16 may be lit; for the vertical case only column
            // 16.
            const bool onAxis = c.stepX ? y == centre : x == centre;
            if (!onAxis) {
                EXPECT_EQ(output.channel(x, y, 0), 0) << "spread across the axis at " << x << "," << y;
            }
        }
    // The red channel summed over the whole picture must stay within 3 % of the one white pixel,
    // i.e. 255 ± 7.65, so the kernel neither gains nor loses much light.
    EXPECT_NEAR(light, 255.0, 255.0 * 0.03);
}

INSTANTIATE_TEST_SUITE_P(PostShaders, BlurPassTest,
                         ::testing::Values(BlurCase{"horizontal", 1, 0}, BlurCase{"vertical", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Bright passes and combine -------------------------------------------------

struct BrightCase {
    const char* name;
    const char* fragment;
    bool keepsSaturatedRed; // a pure red has a low luma but a full red channel
};

class BrightPassTest : public ShaderPassTest, public ::testing::WithParamInterface<BrightCase> {};

TEST_P(BrightPassTest, KeepsOnlyTheHighlights)
{
    const BrightCase& c = GetParam();
    // One row of three: grey at 100 must vanish, white must survive only partly, and pure red
    // separates the two passes.
    Picture input(3, 1);
    input.set(0, 0, 100, 100, 100); // dark grey
    input.set(1, 0, 255, 255, 255); // white
    input.set(2, 0, 255, 0, 0);     // saturated red
    const Picture output = run(buildProgram("quad_vert", c.fragment), {{"colorSampler", uploadPicture(input)}}, 3, 1);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(output.channel(0, 0, ch), 0) << "dark grey passed";
        // More than 40 but less than 255 in every channel: white passes, but reduced by some
        // threshold.
        EXPECT_GT(output.channel(1, 0, ch), 40) << "white dropped";
        EXPECT_LT(output.channel(1, 0, ch), 255) << "white passed whole, no threshold";
    }
    EXPECT_EQ(output.channel(2, 0, 0) > 0, c.keepsSaturatedRed);
    // Red's green channel is 0 in the input and must stay 0 in both passes.
    EXPECT_EQ(output.channel(2, 0, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(PostShaders, BrightPassTest,
                         ::testing::Values(BrightCase{"luma", "bright-lum_frag", false},
                                           BrightCase{"perChannel", "bright-map_frag", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShaderPassTest, CombineAddsBloomLightByStrengthWithoutOverflow)
{
    const Picture scene = patternPicture(16, 8);
    // The bloom is a quarter of the scene's size in each direction, so it is stretched over the
    // 16x8 target.
    Picture bloom(4, 2, 128, 128, 128);
    bloom.set(0, 0, 0, 0, 0);
    auto program = buildProgram("quad_vert", "combine_frag");
    auto combine = [&](float strength) {
        return run(program, {{"colorSampler_0", uploadPicture(scene)}, {"colorSampler_1", uploadPicture(bloom)}}, 16,
                   8, [strength](Program& p) { glUniform1f(p.getUniformLocation("strength"), strength); });
    };
    // Strength 0 must give the scene back exactly, with no added light.
    EXPECT_EQ(largestRgbDifference(combine(0.0f), scene), 0);

    // Light as exposure: the bloom (128 of 255, strength 3) closes this share
    // of the gap between the scene and white.
    const double closed = 1.0 - std::exp(-3.0 * 128.0 / 255.0);
    const Picture lit = combine(3.0f);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(lit.channel(0, 0, ch), scene.channel(0, 0, ch)) << "lit where the bloom is dark";
        for (int x = 8; x < 16; ++x) {
            const int before = scene.channel(x, 6, ch);
            EXPECT_NEAR(lit.channel(x, 6, ch), before + (255 - before) * closed, 1.5) << "at " << x;
            // Under this curve finite light never reaches 255, so lit patches keep their
            // variation.
            EXPECT_LT(lit.channel(x, 6, ch), 255) << "saturated into a flat patch at " << x;
        }
    }
}

// --- FXAA ------------------------------------------------------------------

class FxaaPassTest : public ShaderPassTest, public ::testing::WithParamInterface<const char*> {
protected:
    Picture antialias(const Picture& input)
    {
        // The program is rebuilt with the current preset on every call.
        return run(buildProgram("quad_vert", "fxaa_frag", GetParam()), {{"colorSampler", uploadPicture(input)}},
                   input.width, input.height, [&input](Program& p) {
                       // rcpFrame is one texel in texture coordinates, e.g. (1/24, 1/16) for a
                       // 24x16 picture.
                       glUniform2f(p.getUniformLocation("rcpFrame"), 1.0f / input.width, 1.0f / input.height);
                   });
    }
};

TEST_P(FxaaPassTest, LeavesAFlatPictureUnchanged)
{
    // (90, 140, 200) carries luma 132 in its alpha everywhere, so no edge exists and nothing may
    // change.
    const Picture flat = withLumaInAlpha(Picture(24, 16, 90, 140, 200));
    EXPECT_EQ(largestRgbDifference(antialias(flat), flat), 0);
}

// Edges are found in alpha: colour noise over an even alpha, like film grain
// over a smooth picture, is left alone.
TEST_P(FxaaPassTest, LeavesColourNoiseOverAnEvenLumaUnchanged)
{
    Picture grainy = patternPicture(24, 16);
    for (std::size_t i = 3; i < grainy.rgba.size(); i += 4)
        grainy.rgba[i] = 128;
    EXPECT_EQ(largestRgbDifference(antialias(grainy), grainy), 0);
}

// A dark half-plane below a shallow line (one step up every sixth column)
// on white: each stair step is blended into a ramp, so pixels near the steps
// end up well between the two tones, while pixels away from the line keep
// theirs.
TEST_P(FxaaPassTest, SoftensAStaircaseOnlyAlongTheEdge)
{
    constexpr int width = 48;
    constexpr int height = 20;
    // Columns 0–5 are dark in rows 0–5, and each later group of six columns is one row taller, up
    // to rows 0–12 in columns 42–47: eight stair steps in all.
    auto edgeHeight = [](int x) { return 6 + x / 6; };
    Picture input(width, height, 255, 255, 255);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < edgeHeight(x); ++y)
            input.set(x, y, 20, 20, 20);
    // Dark luma is 20 and white is 255 in alpha, so the edge shows in the channel FXAA looks at.
    const Picture output = antialias(withLumaInAlpha(input));

    int softened = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int value = output.channel(x, y, 1);
            // Example: in column 0 the edge is at row 6, so rows 0–2 and 10–19 must keep their
            // input green exactly.
            if (std::abs(y - edgeHeight(x)) > 3) {
                EXPECT_EQ(value, input.channel(x, y, 1)) << "changed away from the edge at " << x << "," << y;
            } else if (value > 80 && value < 195) {
                ++softened;
            }
        }
    // At least 48 / 6 = 8 pixels strictly between 80 and 195, which is as many as there are stair
    // steps.
    EXPECT_GE(softened, width / 6);
}

// Instances are named preset0 to preset5; the build with no define is checked only for linking.
INSTANTIATE_TEST_SUITE_P(PostShaders, FxaaPassTest, ::testing::Values("0", "1", "2", "3", "4", "5"),
                         [](const auto& info) { return std::string("preset") + info.param; });

// --- Film grade (final composite) -----------------------------------------------

struct GradeSettings {
    float gammaCoef = 1.0f;
    // Reach and depth are sent together as the two parts of the `vignet` uniform.
    float vignetReach = 0.8f;
    float vignetDepth = 0.5f;
    float chromaticVisibility = 1.0f;
    float chromaticStrength = 0.3f;
    // The alpha of a white `flashColor`; 0 leaves the flash off.
    float flash = 0.0f;
};

class CompositeTest : public ShaderPassTest {
protected:
    Picture grade(const Picture& scene, const GradeSettings& s)
    {
        return run(buildProgram("postprocess_vert", "postprocess_frag"),
                   {{"colorTexture", uploadPicture(scene)}, {"noiseTexture", noise}}, scene.width, scene.height,
                   [&s](Program& p) {
                       glUniform1f(p.getUniformLocation("gammaCoef"), s.gammaCoef);
                       glUniform2f(p.getUniformLocation("vignet"), s.vignetReach, s.vignetDepth);
                       glUniform1f(p.getUniformLocation("chromaticVisibility"), s.chromaticVisibility);
                       glUniform1f(p.getUniformLocation("chromaticStrength"), s.chromaticStrength);
                       // The variation, time and noise time are fixed, so every grade of the same
                       // scene sees the same grain and the same aberration.
                       glUniform2f(p.getUniformLocation("chromaticVariation"), 0.0f, 0.0f);
                       glUniform4f(p.getUniformLocation("flashColor"), 1.0f, 1.0f, 1.0f, s.flash);
                       glUniform1f(p.getUniformLocation("time"), 12.3f);
                       glUniform1f(p.getUniformLocation("noiseTime"), 0.4f);
                   });
    }

    void SetUp() override
    {
        ShaderPassTest::SetUp();
        // Created after the base SetUp, since it issues GL calls; one noise texture serves every
        // grade in the test.
        noise = makeNoiseTexture();
    }

    std::shared_ptr<Texture> noise;
};

TEST_F(CompositeTest, FullFlashTurnsEverythingWhite)
{
    GradeSettings settings;
    settings.flash = 1.0f;
    const Picture output = grade(patternPicture(64, 36), settings);
    const Picture white(64, 36, 255, 255, 255);
    // Exact white despite the pattern, grain and the default vignette and aberration: a full flash
    // overrides them all.
    EXPECT_EQ(largestRgbDifference(output, white), 0);
}

struct GammaCase {
    float gammaCoef;
    // Gamma 2 brightens mid grey and gamma 0.5 darkens it; the tolerance of 6 allows for grain and
    // rounding.
    double centre; // expected mean at the centre of a mid-grey picture, 8-bit
};

class CompositeGammaTest : public CompositeTest, public ::testing::WithParamInterface<GammaCase> {};

// Mid grey (128) through the grade: the centre keeps its tone up to the
// gamma curve, the corners lose about half to the vignette.
TEST_P(CompositeGammaTest, AppliesGammaAndDarkensTheCorners)
{
    GradeSettings settings;
    settings.gammaCoef = GetParam().gammaCoef;
    // Aberration is turned off, so only the vignette separates the corners from the centre.
    settings.chromaticVisibility = 0.0f;
    const Picture output = grade(Picture(96, 54, 128, 128, 128), settings);
    // A 7x7 mean of green, to average out grain.
    const double centre = output.mean(48, 27, 3, 1);
    EXPECT_NEAR(centre, GetParam().centre, 6.0);
    // Corners lie 3 pixels in from each edge, so their 7x7 squares just fit inside the 96x54
    // picture.
    for (const auto& [x, y] : {std::pair{3, 3}, std::pair{92, 3}, std::pair{3, 50}, std::pair{92, 50}}) {
        const double corner = output.mean(x, y, 3, 1);
        // Corners must end up between 20 % and 80 % of the centre's value: darkened, but not
        // black.
        EXPECT_LT(corner, centre * 0.8) << "corner " << x << "," << y;
        EXPECT_GT(corner, centre * 0.2) << "corner " << x << "," << y;
    }
}

// Mid grey without vignette or aberration: the colour carries grain, the
// alpha the grain-free luma for FXAA.
TEST_F(CompositeTest, AddsGrainToColourAndKeepsTheCleanLumaInAlpha)
{
    GradeSettings settings;
    // Vignette depth 0 and aberration off leave grain as the only departure from flat grey.
    settings.vignetDepth = 0.0f;
    settings.chromaticVisibility = 0.0f;
    const Picture output = grade(Picture(64, 36, 128, 128, 128), settings);
    int grainy = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x) {
            // The Rec. 601 luma of grey 128 is 128, so the alpha must match it within 1 despite
            // the grain in the colour.
            EXPECT_NEAR(output.at(x, y)[3], 128, 1) << "alpha at " << x << "," << y;
            grainy += std::abs(output.channel(x, y, 1) - 128) >= 2;
        }
    // More than 576 of the 2304 pixels must differ from 128 by at least 2 in green.
    EXPECT_GT(grainy, 64 * 36 / 4);
    // The 21x21 mean around the centre must stay within 2 of 128, so the grain adds no bias.
    EXPECT_NEAR(output.mean(32, 18, 10, 1), 128.0, 2.0) << "grain shifts the mean";
}

INSTANTIATE_TEST_SUITE_P(PostShaders, CompositeGammaTest,
                         ::testing::Values(GammaCase{1.0f, 128.0}, GammaCase{2.0f, 180.3}, GammaCase{0.5f, 64.3}));

// A thin white vertical line right of the centre: with aberration the red
// and blue images of it move apart horizontally; without, they coincide.
TEST_F(CompositeTest, ChromaticAberrationSplitsRedFromBlueAwayFromTheCentre)
{
    constexpr int width = 320;
    constexpr int height = 180;
    // Black except column 280, well right of centre column 160.
    Picture scene(width, height);
    for (int y = 0; y < height; ++y)
        scene.set(280, y, 255, 255, 255);
    // Scans row 90 only; the strict comparison keeps the leftmost column on ties.
    auto brightestColumn = [&](const Picture& picture, int ch) {
        int best = 0;
        for (int x = 1; x < width; ++x)
            if (picture.channel(x, height / 2, ch) > picture.channel(best, height / 2, ch))
                best = x;
        return best;
    };

    GradeSettings split;
    split.chromaticStrength = 1.0f;
    const Picture fringed = grade(scene, split);
    // Red peaks left of the line, blue right of it, and green stays on it.
    EXPECT_LT(brightestColumn(fringed, 0), 280);
    EXPECT_EQ(brightestColumn(fringed, 1), 280);
    EXPECT_GT(brightestColumn(fringed, 2), 280);

    GradeSettings none = split;
    // Visibility 0 with the same strength must leave all three peaks on the line.
    none.chromaticVisibility = 0.0f;
    const Picture clean = grade(scene, none);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(brightestColumn(clean, ch), 280);
}

// --- Loading screen --------------------------------------------------------------

class LoadingScreenTest : public ShaderPassTest {
protected:
    Picture draw(const std::shared_ptr<Texture>& picture, float progress)
    {
        // The program is rebuilt on each call; the target is always 160x90.
        return run(buildProgram("quad_vert", "loading_frag"), {{"tex0", picture}}, width, height,
                   [progress](Program& p) { glUniform1f(p.getUniformLocation("loadingTime"), progress); });
    }

    static constexpr int width = 160;
    static constexpr int height = 90;
    static constexpr int barRow = 6; // 7 % of the height up
};

// A texture that never received an image, as a missing picture file leaves it.
TEST_F(LoadingScreenTest, ShowsProgressWithoutAPicture)
{
    auto missing = std::make_shared<Texture>(GL_TEXTURE_2D);
    // The texture object exists but holds no image, so GL samples it as black, which the centre
    // check relies on.
    missing->ensureGenerated();
    const Picture halfway = draw(missing, 0.5f);
    // At progress 0.5, column 56 must be filled, column 96 must show a dimmer track, and column 20
    // lies left of the line's start.
    EXPECT_GT(halfway.channel(56, barRow, 1), 200) << "filled part of the line";
    EXPECT_GT(halfway.channel(96, barRow, 1), 20) << "track of the line";
    EXPECT_LT(halfway.channel(96, barRow, 1), 100) << "track as bright as the filled part";
    EXPECT_LT(halfway.channel(20, barRow, 1), 3) << "line beyond its left end";
    EXPECT_LT(halfway.channel(80, 45, 1), 3) << "missing picture not black";

    const Picture later = draw(missing, 0.8f);
    // At progress 0.8 the fill must reach column 96, which was only track at 0.5.
    EXPECT_GT(later.channel(96, barRow, 1), 200) << "line did not grow with the progress";
}

TEST_F(LoadingScreenTest, ShowsThePlainPictureAtFullProgress)
{
    const Picture picture = patternPicture(width, height);
    // At progress 1 the picture must come through exactly, with no bar and no fade left over.
    EXPECT_EQ(largestRgbDifference(draw(uploadPicture(picture), 1.0f), picture), 0);
}

TEST_F(LoadingScreenTest, FadesThePictureIn)
{
    const Picture grey(width, height, 200, 200, 200);
    auto texture = uploadPicture(grey);
    // Each value is the green mean of a 5x5 square around the centre pixel (80, 45).
    const double atStart = draw(texture, 0.0f).mean(80, 45, 2, 1);
    const double early = draw(texture, 0.1f).mean(80, 45, 2, 1);
    const double later = draw(texture, 0.5f).mean(80, 45, 2, 1);
    EXPECT_LT(atStart, 3.0);
    // By progress 0.1 the grey must be partly in: at least 20 above the start, but still below 180
    // of its 200.
    EXPECT_GT(early, atStart + 20.0);
    EXPECT_LT(early, 180.0);
    EXPECT_NEAR(later, 200.0, 1.0);
}

} // namespace
