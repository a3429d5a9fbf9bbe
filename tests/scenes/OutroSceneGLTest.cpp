// The outro scene on a real context: "time" is the sequence's progress, the
// picture shows in the middle of the sequence, the view keeps pushing in
// between the slit's opening and the fade, the last frame is pure black,
// and a missing picture draws black instead of whatever texture an earlier
// pass left bound.
#include "post/PostProcess.h"
#include "scenes/OutroScene.h"
#include "tests/scenes/SceneTestSupport.h"

#include <algorithm>

namespace {

using scenetest::Pixels;
using scenetest::sequenceAt;

// A `side` x `side` RGBA8 texture holding `texels`.
std::shared_ptr<nolvar::Texture> textureOf(int side, const Pixels& texels)
{
    auto texture = nolvar::createRenderTexture(side, side);
    nolvar::Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    texture->unbind();
    return texture;
}

// A `side` x `side` RGBA8 texture of one grey level.
std::shared_ptr<nolvar::Texture> flatTexture(int side, unsigned char level)
{
    return textureOf(side, Pixels(static_cast<size_t>(side) * side * 4, level));
}

// A `side` x `side` RGBA8 texture, black with a white square in the middle
// half of its width and height.
std::shared_ptr<nolvar::Texture> squareTexture(int side)
{
    Pixels texels(static_cast<size_t>(side) * side * 4, 255);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            bool inSquare = x >= side / 4 && x < 3 * side / 4 && y >= side / 4 && y < 3 * side / 4;
            for (int c = 0; c < 3; ++c)
                texels[(static_cast<size_t>(y) * side + x) * 4 + c] = inSquare ? 255 : 0;
        }
    return textureOf(side, texels);
}

// Pixels of the middle row whose red channel is above half its brightest.
int litWidthOfMiddleRow(const Pixels& pixels, const Viewport& viewport)
{
    size_t row = static_cast<size_t>(viewport.height / 2) * viewport.width;
    unsigned char brightest = 0;
    for (int x = 0; x < viewport.width; ++x)
        brightest = std::max(brightest, pixels[(row + x) * 4]);
    int lit = 0;
    for (int x = 0; x < viewport.width; ++x)
        lit += pixels[(row + x) * 4] > brightest / 2 ? 1 : 0;
    return lit;
}

unsigned char brightestChannel(const Pixels& pixels)
{
    unsigned char brightest = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        brightest = std::max({brightest, pixels[i], pixels[i + 1], pixels[i + 2]});
    return brightest;
}

// The centre pixel's red channel.
unsigned char centreRed(const Pixels& pixels, const Viewport& viewport)
{
    size_t centre = static_cast<size_t>(viewport.height / 2) * viewport.width + viewport.width / 2;
    return pixels[centre * 4];
}

class OutroSceneTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(show->resources.loadPrograms({"outro"}));
    }

    Pixels frameAt(OutroScene& scene, float localTime)
    {
        auto output = outputTexture();
        auto sequence = sequenceAt(localTime, 6.0f);
        scene.render(output, sequence.get());
        EXPECT_NO_GL_ERROR() << "at " << localTime << " s";
        return scenetest::readPixels(output, viewport.width, viewport.height);
    }
};

TEST_F(OutroSceneTest, TimeIsTheSequenceProgressNotTheSceneClock)
{
    show->resources.textureMap["outro"] = flatTexture(16, 200);
    OutroScene scene;
    ASSERT_TRUE(scene.init());
    scene.time = 100.0f;
    struct Case {
        float localTime; // seconds of the 6-second sequence
        float time;
    };
    for (Case c : {Case{0.0f, 0.0f}, Case{3.0f, 0.5f}, Case{6.0f, 1.0f}}) {
        frameAt(scene, c.localTime);
        EXPECT_EQ(scene.screen->getPass(0)->floats["time"], c.time) << c.localTime << " s";
    }
}

TEST_F(OutroSceneTest, ShowsThePictureAndEndsOnPureBlack)
{
    show->resources.textureMap["outro"] = flatTexture(16, 200);
    OutroScene scene;
    ASSERT_TRUE(scene.init());
    EXPECT_EQ(scene.screen->getPass(0)->target, show->state.frameBuffer);
    EXPECT_GT(centreRed(frameAt(scene, 3.0f), viewport), 150) << "the picture is up in the middle";
    EXPECT_EQ(brightestChannel(frameAt(scene, 6.0f)), 0) << "the show ends on black";
    EXPECT_LT(brightestChannel(frameAt(scene, 0.0f)), 40) << "the picture opens from black";
}

TEST_F(OutroSceneTest, TheViewKeepsPushingInUnderTheCard)
{
    useViewport(640);
    // The pass draws with the current viewport, which the driver sets at the
    // start of every frame.
    glViewport(0, 0, viewport.width, viewport.height);
    show->resources.textureMap["outro"] = squareTexture(64);
    OutroScene scene;
    ASSERT_TRUE(scene.init());
    // From the slit's opening (about 1.1 s) to the fade (about 4.3 s), in
    // even steps: the square grows at every one of them.
    int previous = 0;
    for (float localTime : {1.2f, 2.2f, 3.2f, 4.2f}) {
        int width = litWidthOfMiddleRow(frameAt(scene, localTime), viewport);
        EXPECT_GT(width, previous + 3) << "at " << localTime << " s the view has stopped";
        previous = width;
    }
    int opened = litWidthOfMiddleRow(frameAt(scene, 1.2f), viewport);
    EXPECT_GT(previous, opened * 1.08) << "the push is too small to see";
}

TEST_F(OutroSceneTest, MissingPictureDrawsBlackNotAStaleTexture)
{
    OutroScene scene;
    ASSERT_TRUE(scene.init());
    ASSERT_TRUE(scene.screen->getPass(0)->textures["colorTexture"]);
    auto stale = flatTexture(16, 255);
    nolvar::Texture::setActiveUnit(GL_TEXTURE0);
    stale->bind();
    Pixels frame = frameAt(scene, 3.0f);
    EXPECT_LE(brightestChannel(frame), 1) << "the dither stays below one 8-bit step";
    stale->unbind();
}

} // namespace
