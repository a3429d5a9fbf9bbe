// The cubes scene. Without a context: the depth of field's eased pulses
// and its focus distance. On a
// context: the cubes' places come from the show's generator in the order
// the formulas fix (checked against the classic rand rule written out here),
// the camera path is imported again only when the sequence's progress falls
// back, frames are pictures with a linear depth in range and both sharp and
// blurred cubes, the focus pull softens the picture, and missing data is
// named and skipped.
#include "engine/gpu/Program.h"
#include "engine/gpu/TextureManager.h"
#include "engine/import/FbxImporter.h"
#include "engine/scene/ForwardRenderer.h"
#include "post/PostProcess.h"
#include "scenes/CubeScene.h"
#include "scenes/Random.h"
#include "show/ShaderFolder.h"
#include "tests/scenes/SceneTestSupport.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using scenetest::Pixels;
using scenetest::sequenceAt;

// Every renderAt builds a sequence of this length, so a local time of 20 s is the sequence's end
// in the path-import test.
constexpr float sequenceDuration = 20.0f; // cubes1, lengthened by the warehouse transition

TEST(CubePulseTest, FocusPullEasesInAndOutEveryFourSecondsAndTheTapsTurnInSixteenths)
{
    struct Case {
        float localTime;
        float strength;
        float offset;
    };
    // The expected offsets are floor(14 t) / 16. For example, 1.68 s gives 23.52, floored to 23,
    // and 23/16 = 1.4375. The strength follows a 4-second cycle: it rises from 1.6 s to 1.76 s,
    // holds until 2.0 s and falls back to 0 by 2.24 s. So 5.9 s (1.9 s into its cycle) holds at 1,
    // and 13.68 s (1.68 s in) is halfway up.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},   {1.0f, 0.0f, 0.875f},  {1.6f, 0.0f, 1.375f},  {1.68f, 0.5f, 1.4375f},
        {1.76f, 1.0f, 1.5f},  {2.0f, 1.0f, 1.75f},   {2.12f, 0.5f, 1.8125f}, {2.24f, 0.0f, 1.9375f},
        {3.0f, 0.0f, 2.625f}, {5.9f, 1.0f, 5.125f},  {13.68f, 0.5f, 11.9375f},
    };
    for (const Case& c : cases) {
        const DofPulse pulse = dofPulseAt(c.localTime);
        EXPECT_NEAR(pulse.strength, c.strength, 1e-3f) << "at " << c.localTime << " s";
        // Sixteenths are exact in float, so the offset can be compared for equality rather than
        // within a tolerance.
        EXPECT_FLOAT_EQ(pulse.offset, c.offset) << "at " << c.localTime << " s";
    }
}

// Frames 1/25 s apart across a whole pulse: the pull takes at least three
// frames to come and three to go, so no frame jumps from sharp to blurred.
TEST(CubePulseTest, NoFrameJumpsFromSharpToPulled)
{
    constexpr float frame = 0.04f; // seconds
    float largestStep = 0.0f;
    float peak = 0.0f;
    // Stepping a quarter frame at a time tests every pair of frames one frame apart, wherever they
    // fall on the ramps. The 0.01 s steps also land on the plateau, so the peak can be exactly 1.
    for (float t = 1.0f; t < 3.0f; t += frame / 4.0f) {
        const float step = std::abs(dofPulseAt(t + frame).strength - dofPulseAt(t).strength);
        largestStep = std::max(largestStep, step);
        peak = std::max(peak, dofPulseAt(t).strength);
    }
    EXPECT_EQ(peak, 1.0f);
    EXPECT_LT(largestStep, 0.4f);
}

TEST(CubeFocusTest, FocusesOnTheCloudCentreButNeverNearerThanTheNearestFocus)
{
    struct Case {
        glm::vec3 eye;
        glm::vec3 target;
        float focus;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 90.0f}, {0.0f, 0.0f, 0.0f}, 90.0f},   // looking at the centre from afar
        {{60.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 60.0f},
        {{0.0f, 0.0f, 90.0f}, {90.0f, 0.0f, 90.0f}, nearestFocus}, // centre beside the view: depth 0
        {{0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 0.0f}, nearestFocus},  // inside the cloud
        {{0.0f, 0.0f, 30.0f}, {0.0f, 0.0f, 60.0f}, nearestFocus}, // centre behind the camera
    };
    // The expected focus is the target centre's depth along the view axis, but never less than
    // nearestFocus. Looking along +X from (0, 0, 90), the origin lies at depth 0, so the clamp
    // applies.
    for (const Case& c : cases) {
        const glm::mat4 view = glm::lookAt(c.eye, c.target, glm::vec3(0.0f, 1.0f, 0.0f));
        EXPECT_NEAR(focusDistance(view), c.focus, 1e-3f) << c.eye.x << ", " << c.eye.y << ", " << c.eye.z;
    }
}

// The classic rand rule and the cube formulas, written out from their
// definitions in 64-bit arithmetic and double precision.
class RandOracle {
public:
    // The state is 64 bits wide so that state * 214013 (below 2^50) never wraps before the mask
    // cuts it back to 32 bits.
    explicit RandOracle(std::uint32_t seed) : state(seed) {}

    double unit()
    {
        state = (state * 214013u + 2531011u) & 0xFFFFFFFFu;
        // Bits 16 to 30 give 0..32767. Dividing by 32767 makes both 0 and 1 reachable.
        return static_cast<double>((state >> 16) & 0x7FFF) / 32767.0;
    }

    // Pairs (u, v) outside the unit disc are drawn again. Only the v term of the pair is returned,
    // scaled by 12.25. Each rejected pair still uses two draws, so the oracle stays in step with
    // the generator.
    double normal()
    {
        double u = 0.0;
        double v = 0.0;
        double s = 0.0;
        do {
            u = unit() * 2.0 - 1.0;
            v = unit() * 2.0 - 1.0;
            s = u * u + v * v;
        } while (s > 1.0);
        return 12.25 * v * std::sqrt(-2.0 * std::log(s) / s);
    }

    // The axes are drawn z first, then y, then x. The generator's sequence fixes this order, and
    // swapping it would pair each draw with the wrong axis.
    glm::dvec3 box(const glm::dvec3& lo, const glm::dvec3& hi)
    {
        glm::dvec3 p;
        p.z = lo.z + unit() * (hi.z - lo.z);
        p.y = lo.y + unit() * (hi.y - lo.y);
        p.x = lo.x + unit() * (hi.x - lo.x);
        return p;
    }

private:
    std::uint64_t state;
};

class CubeSceneTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        show->state.renderer = std::make_shared<nolvar::ForwardRenderer>(std::string(shaderFolder));
        ASSERT_TRUE(show->resources.loadPrograms({"cube", "dof-blit", "psystem"}));
        show->resources.textureMap["particle"] =
            nolvar::TextureManager::instance().load("data/textures/particle.png", GL_TEXTURE_2D, "particle");
        show->resources.meshMap["rounded-cube"] = nolvar::importScene("data/meshes/rounded-cube.fbx");
        ASSERT_TRUE(show->resources.meshMap["rounded-cube"]);
    }

    void renderAt(CubeScene& scene, float localTime, const std::shared_ptr<nolvar::Texture>& output)
    {
        auto sequence = sequenceAt(localTime, sequenceDuration);
        scene.start(output, sequence.get());
        scene.render(output, sequence.get());
        EXPECT_NO_GL_ERROR() << "at " << localTime << " s";
    }
};

TEST_F(CubeSceneTest, CubesArePlacedFromTheGeneratorInTheFormulasOrder)
{
    // The same seed feeds both the show's generator and the oracle, so matching draws give
    // matching cubes.
    const std::uint32_t seed = 20260;
    DemoRandom::seed(seed);
    CubeScene scene;
    ASSERT_TRUE(scene.init());
    ASSERT_EQ(scene.instances.size(), 2000u);

    RandOracle oracle(seed);
    for (int k = 0; k < CubeScene::cubeCount; ++k) {
        glm::dvec3 position;
        if (k < CubeScene::cloudCount) {
            // Cloud cubes take one normal draw per axis, in the same z, y, x order as box.
            position.z = oracle.normal();
            position.y = oracle.normal();
            position.x = oracle.normal();
        } else {
            position = oracle.box({0.0, -64.0, -32.0}, {96.0, 64.0, 32.0});
        }
        const glm::dvec3 axis = glm::normalize(oracle.box(glm::dvec3(-1.0), glm::dvec3(1.0)));
        // Every cube's draws happen before this check, so skipped cubes still advance the oracle.
        // Only cubes 0 to 3, the first cube outside the cloud and the last cube are compared.
        if (k > 3 && k != CubeScene::cloudCount && k != CubeScene::cubeCount - 1)
            continue;
        const CubeScene::Instance& cube = scene.instances[k];
        for (int i = 0; i < 3; ++i) {
            // The tolerance scales with the coordinate's size but is never below 1e-4, so
            // coordinates near zero are not held to a vanishing bound.
            EXPECT_NEAR(cube.position[i], position[i], 1e-4 * std::max(1.0, std::abs(position[i]))) << "cube " << k;
            EXPECT_NEAR(cube.start[i], 0.05 * position[i], 1e-4 * std::max(1.0, std::abs(position[i]))) << "cube " << k;
            EXPECT_NEAR(cube.axis[i], axis[i], 1e-5) << "cube " << k;
        }
    }
}

TEST_F(CubeSceneTest, PathIsImportedAgainOnlyWhenTheProgressFallsBack)
{
    auto output = outputTexture();
    {
        CubeScene scene;
        ASSERT_TRUE(scene.init());
        ASSERT_TRUE(scene.cameraPath);
        const struct {
            float localTime;
            int imports;
        } frames[] = {{1.0f, 0}, {2.0f, 0}, {19.9f, 0}, {0.5f, 1}, {0.6f, 1}, {20.0f, 2}, {20.0f, 2}, {3.0f, 2}, {1.0f, 3}};
        for (const auto& frame : frames) {
            renderAt(scene, frame.localTime, output);
            EXPECT_EQ(scene.cameraPathImports, frame.imports) << "at " << frame.localTime << " s";
        }
    }
    CubeScene scene;
    ASSERT_TRUE(scene.init());
    // A scene whose first frame is at the end has seen no earlier progress, so nothing falls back
    // and the count stays 0.
    renderAt(scene, sequenceDuration, output);
    EXPECT_EQ(scene.cameraPathImports, 0) << "a first frame at the sequence's end";
}

// Sum of the absolute differences between horizontal neighbours, per pixel:
// how much fine detail a frame holds.
double detailOf(const Pixels& pixels, int width)
{
    double sum = 0.0;
    // The first pixel of each row is skipped so that no difference crosses a row edge. Only the
    // red channel is compared, and the sum is averaged over all pixels.
    for (size_t i = 4; i < pixels.size(); i += 4)
        if ((i / 4) % width != 0)
            sum += std::abs(int(pixels[i]) - int(pixels[i - 4]));
    return sum / (pixels.size() / 4);
}

// Returns the red channel of level 0 as floats, width * height values, bottom row first.
std::vector<float> readDepth(const std::shared_ptr<nolvar::Texture>& texture)
{
    nolvar::Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<float> depth(static_cast<size_t>(width) * height);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, depth.data());
    texture->unbind();
    return depth;
}

TEST_F(CubeSceneTest, FramesAreCubesInDepthOfField)
{
    useViewport(320);
    CubeScene scene;
    ASSERT_TRUE(scene.init());
    auto output = outputTexture();
    for (float localTime : {3.0f, 9.0f, 14.0f}) {
        renderAt(scene, localTime, output);
        const std::string at = "at " + std::to_string(localTime) + " s";
        const Pixels picture = scenetest::readPixels(output, viewport.width, viewport.height);
        EXPECT_GT(detailOf(picture, viewport.width), 0.5) << at << ": the picture is nearly uniform";

        const std::vector<float> depth = readDepth(scene.linearDepthTarget);
        // Linear depth lies in [0, 1]. Pixels where no cube was drawn read exactly 1, which the
        // farthest check relies on.
        const auto [nearest, farthest] = std::minmax_element(depth.begin(), depth.end());
        EXPECT_GE(*nearest, 0.0f) << at;
        EXPECT_LT(*nearest, 0.5f) << at << ": no cube near the camera";
        EXPECT_EQ(*farthest, 1.0f) << at << ": no open ground between the cubes";

        // In the colour target, a cube pixel (depth below 1) with alpha under 50 counts as in
        // focus, and one with alpha over 200 counts as blurred. Values in between count as
        // neither.
        const Pixels sharp = scenetest::readPixels(scene.colorTarget, viewport.width, viewport.height);
        size_t inFocus = 0;
        size_t blurred = 0;
        for (size_t i = 0; i < sharp.size(); i += 4) {
            const bool cube = depth[i / 4] < 1.0f;
            inFocus += cube && sharp[i + 3] < 50;
            blurred += cube && sharp[i + 3] > 200;
        }
        EXPECT_GT(blurred, 0u) << at << ": no cube out of focus";
        // Only the frames after 5 s must show a cube in focus. At 3 s a picture made entirely of
        // blurred cubes passes.
        if (localTime > 5.0f) {
            EXPECT_GT(inFocus, 0u) << at << ": no cube in focus while the camera sweeps the core";
        }
    }
}

TEST_F(CubeSceneTest, FocusPullSoftensThePicture)
{
    useViewport(320);
    CubeScene scene;
    ASSERT_TRUE(scene.init());
    auto output = outputTexture();
    // 9.58 s is 1.58 s into its 4-second cycle, just before the ramp, so strength is 0. 9.9 s is
    // 1.9 s in, on the plateau, so strength is 1. The detail must drop by at least a quarter
    // between the two frames.
    renderAt(scene, 9.58f, output);
    const double before = detailOf(scenetest::readPixels(output, viewport.width, viewport.height), viewport.width);
    renderAt(scene, 9.9f, output);
    const double pulled = detailOf(scenetest::readPixels(output, viewport.width, viewport.height), viewport.width);
    EXPECT_EQ(scene.postProcess->passes.back().floats["strength"], 1.0f);
    EXPECT_LT(pulled, before * 0.75) << "the pulse does not pull the picture out of focus";
}

TEST_F(CubeSceneTest, MissingDataIsNamedAndSkipped)
{
    // With the depth-of-field program and the cube mesh gone, init must still succeed and name
    // both in its warnings.
    show->resources.programMap.erase("dof-blit");
    show->resources.meshMap.erase("rounded-cube");
    CubeScene scene;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(scene.init());
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("\"dof-blit\""), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("\"rounded-cube\""), std::string::npos) << warnings;
    auto output = outputTexture();
    renderAt(scene, 5.0f, output);
    const Pixels picture = scenetest::readPixels(output, viewport.width, viewport.height);
    // The counter i walks the bytes. Every fourth byte, the alpha, must be 255 and every other
    // byte 0: an opaque black frame.
    EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [&, i = 0](unsigned char value) mutable {
        return (i++ % 4 == 3) ? value == 255 : value == 0;
    })) << "without its depth-of-field pass the sequence shows black";
}

} // namespace
