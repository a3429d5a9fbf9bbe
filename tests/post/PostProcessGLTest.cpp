// Full-screen passes and the final composite on a real context: the blur
// chain blurs, two chains sharing the work textures each keep their own
// result, a pass without a target draws into the window with its own or the
// current viewport, and the composite lands letterboxed with black bars.
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "post/Composite.h"
#include "post/PostProcess.h"
#include "tests/support/GlTest.h"
#include "timeline/DemoResources.h"

#include <array>
#include <vector>

namespace {

using nolvar::Texture;
using TexturePtr = std::shared_ptr<Texture>;
using Pixels = std::vector<unsigned char>; // RGBA rows, bottom row first

// An RGBA8 texture of `width` x `height` with a white square of `side`
// texels whose lower-left corner is at (x, y); black elsewhere.
TexturePtr squareTexture(int width, int height, int x, int y, int side)
{
    // Zero-filled means black with alpha 0. Rows are counted from the bottom, matching
    // glTexSubImage2D's layout, so (x, y) is the square's lower-left corner.
    Pixels texels(width * height * 4, 0);
    for (int row = y; row < y + side; ++row)
        for (int column = x; column < x + side; ++column)
            for (int c = 0; c < 4; ++c)
                texels[(row * width + column) * 4 + c] = 255;
    // Unit 0 is made active before binding, so the upload goes to the texture bound there.
    TexturePtr texture = nolvar::createRenderTexture(width, height);
    Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    texture->unbind();
    return texture;
}

// Attaches the texture to a temporary framebuffer and reads it back with glReadPixels while that
// framebuffer is bound.
Pixels readTexture(const TexturePtr& texture, int width, int height)
{
    Pixels pixels(width * height * 4);
    auto framebuffer = std::make_shared<nolvar::FrameBuffer>();
    framebuffer->bind();
    framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, texture);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    framebuffer->unbind();
    return pixels;
}

// Reads whatever framebuffer is bound; the tests call it after passes that unbind, so that is the
// window.
Pixels readWindow(int width, int height)
{
    Pixels pixels(width * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Red byte of the RGBA pixel at column x and row y, with rows counted from the bottom.
int red(const Pixels& pixels, int width, int x, int y)
{
    return pixels[(y * width + x) * 4];
}

// A 64 x 36 viewport in a 64 x 48 window, with an offscreen framebuffer.
class Passes : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // The window's viewport matches the 64 x 36 picture area, as the passes expect to find it.
        glViewport(0, 0, viewport.width, viewport.height);
        frameBuffer = std::make_shared<nolvar::FrameBuffer>();
    }

    const Viewport viewport = viewportForWindow(64);
    std::shared_ptr<nolvar::FrameBuffer> frameBuffer;
};

TEST_F(Passes, GetPassPastTheEndIsNull)
{
    // With one pass, index 0 is valid and index 1 is past the end.
    PostProcess post(viewport);
    post.addPass(Pass{});
    EXPECT_NE(post.getPass(0), nullptr);
    EXPECT_EQ(post.getPass(1), nullptr);
}

TEST_F(Passes, BlurChainHasTwoCopiesAndTwoPassesPerIteration)
{
    TexturePtr input = squareTexture(64, 36, 0, 0, 4);
    TexturePtr output = nolvar::createRenderTexture(16, 9);
    for (int iterations : {0, 1, 3}) {
        PostProcess post(viewport);
        post.addBlur(iterations, input, output);
        // Two copies plus two passes per iteration: 0 iterations give 2 passes, 1 gives 4, 3 gives
        // 8. The first two halve the width to 32 and then 16.
        EXPECT_EQ(post.getPassCount(), static_cast<size_t>(2 + 2 * iterations));
        EXPECT_EQ(post.getPass(0)->viewport.width, 32);
        EXPECT_EQ(post.getPass(1)->viewport.width, 16);
    }
}

TEST_F(Passes, ChainsSharingWorkTexturesEachKeepTheirOwnBlur)
{
    // 16-texel squares: quarter-size columns 1..4 (left) or 11..14 (right), rows 2..6.
    TexturePtr leftInput = squareTexture(64, 36, 4, 10, 16);
    // Columns 44..59 and rows 10..25 fall at quarter-size columns 11..14, mirroring the left
    // square.
    TexturePtr rightInput = squareTexture(64, 36, 44, 10, 16);
    TexturePtr leftOutput = nolvar::createRenderTexture(16, 9);
    TexturePtr rightOutput = nolvar::createRenderTexture(16, 9);
    PostProcess left(viewport), right(viewport);
    left.addBlur(2, leftInput, leftOutput);
    right.addBlur(2, rightInput, rightOutput);

    // The first output is read after running the left chain alone. Then both chains run, so a
    // right chain that overwrote shared state the left result relies on would change leftOutput.
    left.run();
    Pixels alone = readTexture(leftOutput, 16, 9);
    left.run();
    right.run();
    nolvar::Program::unbind();
    Pixels leftAfter = readTexture(leftOutput, 16, 9);
    Pixels rightAfter = readTexture(rightOutput, 16, 9);
    EXPECT_NO_GL_ERROR();

    EXPECT_EQ(leftAfter, alone) << "the second chain must not disturb the first one's output";
    // Column 2 lies inside the left square's quarter-size columns and column 13 inside the
    // right's, so each output must be lit only on its own side.
    EXPECT_GT(red(leftAfter, 16, 2, 4), 50);
    EXPECT_LT(red(leftAfter, 16, 13, 4), 10);
    EXPECT_GT(red(rightAfter, 16, 13, 4), 50);
    EXPECT_LT(red(rightAfter, 16, 2, 4), 10);
    // Blurred: light spreads beyond the square and its edge is soft.
    EXPECT_GT(red(leftAfter, 16, 6, 4), 5);
    // Column 5 is just past the square's edge at column 4, so it is lit but dimmer than column 2
    // inside.
    EXPECT_LT(red(leftAfter, 16, 5, 4), red(leftAfter, 16, 2, 4));
}

TEST_F(Passes, APassWhoseProgramDidNotBuildCarriesItsInputThrough)
{
    TexturePtr input = squareTexture(64, 36, 8, 4, 16);
    TexturePtr output = nolvar::createRenderTexture(64, 36);
    // The failed build writes errors to stderr, so they are captured and discarded to keep the
    // test log clean.
    testing::internal::CaptureStderr();
    auto broken = nolvar::Program::create("data/shaders/quad_vert.glsl", "data/shaders/no-such-pass_frag.glsl");
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(broken->linked);
    PostProcess post(viewport);
    Pass pass;
    pass.program = broken;
    pass.textures["colorSampler"] = input;
    // Extra textures and a float are set to show that a pass with an unlinked program ignores them
    // and only copies the first input.
    pass.textures["noiseSampler"] = squareTexture(8, 8, 0, 0, 8);
    pass.floats["strength"] = 2.0f;
    pass.target = frameBuffer;
    pass.outputs[0] = output;
    post.addPass(pass);
    post.run();
    nolvar::Program::unbind();
    EXPECT_NO_GL_ERROR();
    EXPECT_EQ(readTexture(output, 64, 36), readTexture(input, 64, 36)) << "the first input, unchanged";
}

TEST_F(Passes, PassWithoutTargetDrawsIntoTheWindowWithItsViewport)
{
    TexturePtr white = squareTexture(8, 8, 0, 0, 8);
    Pass pass;
    pass.program = nolvar::Program::create("data/shaders/quad_vert.glsl", "data/shaders/copy_frag.glsl");
    pass.textures["colorSampler"] = white;
    pass.useViewport = true;
    // The pass viewport covers columns 10..29 and rows 5..14. The probes at (5, 10), (35, 10) and
    // (15, 20) fall left of it, right of it and above it.
    pass.viewport = {10, 5, 20, 10};
    PostProcess post(viewport);
    post.addPass(pass);
    // The full window viewport and the black clear mean that only the pass's own viewport limits
    // where white appears.
    glViewport(0, 0, 64, 48);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The mask is set on the stored pass after addPass, so the run does not clear and the black
    // around the rectangle comes from the clear above.
    post.getPass(0)->clearMask = 0;
    post.run();
    nolvar::Program::unbind();
    Pixels window = readWindow(64, 48);
    EXPECT_EQ(red(window, 64, 15, 10), 255);
    EXPECT_EQ(red(window, 64, 5, 10), 0);
    EXPECT_EQ(red(window, 64, 35, 10), 0);
    EXPECT_EQ(red(window, 64, 15, 20), 0);
}

class CompositeGL : public Passes {
protected:
    void SetUp() override
    {
        Passes::SetUp();
        setup.program =
            nolvar::Program::create("data/shaders/postprocess_vert.glsl", "data/shaders/postprocess_frag.glsl");
        setup.noise = std::make_shared<Texture>(GL_TEXTURE_2D);
        ASSERT_TRUE(generateNoiseTexture(*setup.noise));
        setup.frameBuffer = frameBuffer;
        setup.compositeTexture = nolvar::createRenderTexture(64, 36);
        setup.viewport = viewport;
        // The white square fills columns 0..35 of the 64 x 36 scene, so the left part of the
        // picture is white and the right part is dark.
        scene = squareTexture(64, 36, 0, 0, 36);
    }

    // The window after one composite, cleared to grey first so that the
    // bars' black comes from the composite itself.
    Pixels compose(const CompositeTracks& tracks = {})
    {
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Black is restored as the clear colour after the grey fill.
        glClearColor(0, 0, 0, 0);
        composite.run(scene, 64, 48, 0.0f, tracks);
        return readWindow(64, 48);
    }

    CompositeSetup setup;
    Composite composite;
    TexturePtr scene;
};

TEST_F(CompositeGL, WithoutAntialiasingOnePassDrawsLetterboxedIntoTheWindow)
{
    ASSERT_TRUE(composite.build(setup));
    ASSERT_EQ(composite.passes()->getPassCount(), 1u);
    Pixels window = compose();
    EXPECT_NO_GL_ERROR();
    const Pass& last = composite.passes()->passes.back();
    // The 36 rows of picture are centred in the 48-row window: (48 - 36) / 2 = 6.
    EXPECT_EQ(last.viewport.y, 6);
    EXPECT_EQ(last.viewport.height, 36);
    EXPECT_FALSE(last.target);
    // The picture: a white square over the left 36 columns of the viewport.
    EXPECT_GT(red(window, 64, 18, 24), 150);
    EXPECT_LT(red(window, 64, 56, 24), 40);
    // The bars are black: the pass clears the whole window before drawing.
    EXPECT_EQ(red(window, 64, 18, 2), 0);
    EXPECT_EQ(red(window, 64, 18, 45), 0);
    // Opaque everywhere, whatever the grade stored in alpha.
    for (int y : {2, 24, 45})
        EXPECT_EQ(window[(y * 64 + 56) * 4 + 3], 255) << "alpha at row " << y;
}

TEST_F(CompositeGL, AntialiasingAddsAPassThroughTheCompositeTexture)
{
    setup.antialiasing = nolvar::Program::build(antialiasingSource(3));
    ASSERT_TRUE(composite.build(setup));
    const PostProcess& passes = *composite.passes();
    ASSERT_EQ(passes.getPassCount(), 2u);
    // The grade pass writes into the composite texture, and the antialiasing pass samples it into
    // the window.
    EXPECT_EQ(passes.passes[0].outputs.at(0), setup.compositeTexture);
    EXPECT_EQ(passes.passes[1].textures.at("colorSampler"), setup.compositeTexture);
    Pixels window = compose();
    EXPECT_NO_GL_ERROR();
    EXPECT_TRUE(passes.passes[0].target);
    EXPECT_FALSE(passes.passes[1].target);
    EXPECT_GT(red(window, 64, 18, 24), 150);
    EXPECT_EQ(red(window, 64, 18, 2), 0);
}

TEST_F(CompositeGL, TrackValuesReachTheGrade)
{
    ASSERT_TRUE(composite.build(setup));
    EXPECT_LT(red(compose(), 64, 56, 24), 40);
    // A first track value of 1 drives the flash: flashColor becomes all ones, and the dark half of
    // the picture turns nearly white.
    Pixels flashed = compose({1.0f, 0, 0, 0, 0});
    const Pass& grade = composite.passes()->passes.front();
    EXPECT_EQ(grade.vec4s.at("flashColor"), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(grade.floats.at("noiseTime"), 0.0f) << "simplex noise at the origin";
    EXPECT_GT(red(flashed, 64, 56, 24), 200) << "a full flash whitens the dark half";
}

} // namespace
