// The fractal scenes on a real context: the half-resolution pass gets the
// floored half viewport, "time" is the sequence's progress, both scenes
// march into one shared target, the camera comes from the path's node, and
// frames along both sequences are real pictures of a moving camera: not
// uniform, different from each other, free of NaN-black or overflow-white
// blotches. The upscale smooths a slanted edge closer to its true
// coverage than a bilinear stretch does and leaves flat areas as they are.
// The camera paths import with one camera and one stack of the
// sequence's length and move smoothly: steady speed, no sudden turn or roll
// between keys.
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "engine/import/FbxImporter.h"
#include "post/PostProcess.h"
#include "scenes/FractalScene.h"
#include "tests/scenes/SceneTestSupport.h"
#include "timeline/DemoResources.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>

namespace {

using scenetest::Pixels;
using scenetest::sequenceAt;

// Both camera path files are read twice: by loadPaths, which feeds the scenes, and by the
// CameraPathFiles tests, which check them against sequence lengths of 16 and 24 seconds.
const char* const fractalPathFile = "data/meshes/fractalPath.fbx";
const char* const fractalNoisePathFile = "data/meshes/fractalNoisePath.fbx";

// statsOf fills these from RGBA8 pixels; expectMovingPictures then requires a deviation above 8, a
// mean above 10, and less than 1% of pixels pure black or pure white.
struct FrameStats {
    double meanLuma = 0.0;      // 0..255
    double lumaDeviation = 0.0; // standard deviation, 0..255
    double pureBlack = 0.0;     // fraction of pixels with every channel 0
    double pureWhite = 0.0;     // fraction with every channel 255
};

// Each pixel is four bytes, and alpha is ignored; luma uses the Rec. 601 weights, so pure red
// (255,0,0) counts as 76.245. An empty buffer divides 0 by 0 and gives NaN in every field, and NaN
// fails every comparison made on these fields.
FrameStats statsOf(const Pixels& pixels)
{
    FrameStats stats;
    const size_t count = pixels.size() / 4;
    double sum = 0.0;
    double squares = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = &pixels[i * 4];
        double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        sum += luma;
        squares += luma * luma;
        stats.pureBlack += (p[0] == 0 && p[1] == 0 && p[2] == 0) ? 1.0 : 0.0;
        stats.pureWhite += (p[0] == 255 && p[1] == 255 && p[2] == 255) ? 1.0 : 0.0;
    }
    stats.meanLuma = sum / count;
    // The variance is E[luma²] − mean², which rounding can push just below zero on a uniform
    // frame; the clamp keeps sqrt from returning NaN there.
    stats.lumaDeviation = std::sqrt(std::max(0.0, squares / count - stats.meanLuma * stats.meanLuma));
    stats.pureBlack /= count;
    stats.pureWhite /= count;
    return stats;
}

// Mean absolute difference per channel, 0..255.
double meanDifference(const Pixels& a, const Pixels& b)
{
    // Every byte counts here, alpha included, and b is indexed by a's size, so both frames must be
    // read at the same viewport. Two frames that differ by 10 in R, G and B and match in alpha
    // give 30/4 = 7.5.
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / a.size();
}

glm::vec3 vec3Of(const std::array<float, 3>& v)
{
    return {v[0], v[1], v[2]};
}

// SetUp loads the raycast, noise and upscale programs before any scene is built. Both SetUp and
// TearDown drop the shared half-resolution target, so no test sees a target left over from another
// test or another viewport size.
class FractalSceneTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(show->resources.loadPrograms({"fractal", "fractal-noise", "fractal-upscale"}));
        FractalScene::forgetSharedTarget();
    }
    void TearDown() override
    {
        FractalScene::forgetSharedTarget();
        SceneTest::TearDown();
    }

    // The scenes take their camera path from these mesh names; tests that skip this call run with
    // no path, as WithoutAPathTheCameraWaitsAtTheOrigin asserts.
    void loadPaths()
    {
        show->resources.meshMap["fractal-cam"] = nolvar::importScene(fractalPathFile);
        show->resources.meshMap["fractalnoise-cam"] = nolvar::importScene(fractalNoisePathFile);
    }

    // The texture is stored as "noise"; FractalNoiseScene binds it as its noiseTex uniform, which
    // the erosion test checks.
    void loadNoise()
    {
        auto noise = std::make_shared<nolvar::Texture>(GL_TEXTURE_2D);
        ASSERT_TRUE(generateNoiseTexture(*noise));
        show->resources.textureMap["noise"] = noise;
    }

    // Frames of `scene` at each local time of a sequence of `duration`.
    std::vector<Pixels> framesOf(FractalScene& scene, float duration, std::initializer_list<float> times)
    {
        // One output texture is reused for every time, so each frame is read back right after its
        // render, before the next render writes over it.
        std::vector<Pixels> frames;
        auto output = outputTexture();
        for (float localTime : times) {
            auto sequence = sequenceAt(localTime, duration);
            scene.render(output, sequence.get());
            EXPECT_NO_GL_ERROR() << "at " << localTime << " s";
            frames.push_back(scenetest::readPixels(output, viewport.width, viewport.height));
        }
        return frames;
    }

    // Each frame is checked on its own and then against every earlier frame, so 4 frames give 6
    // pairwise differences that must each exceed 4.
    void expectMovingPictures(const std::vector<Pixels>& frames)
    {
        for (size_t i = 0; i < frames.size(); ++i) {
            FrameStats stats = statsOf(frames[i]);
            EXPECT_GT(stats.lumaDeviation, 8.0) << "frame " << i << " is nearly uniform";
            EXPECT_GT(stats.meanLuma, 10.0) << "frame " << i << " is nearly black";
            EXPECT_LT(stats.pureBlack, 0.01) << "frame " << i << " has pure black blotches";
            EXPECT_LT(stats.pureWhite, 0.01) << "frame " << i << " has overflowing white blotches";
            for (size_t j = 0; j < i; ++j)
                EXPECT_GT(meanDifference(frames[i], frames[j]), 4.0) << "frames " << j << " and " << i;
        }
    }
};

TEST_F(FractalSceneTest, ResolutionIsTheFlooredHalfViewport)
{
    // The half size is the floored half of each viewport side: a width of 163 gives 81, not 82.
    // The two odd widths check that the odd half pixel is dropped rather than rounded up.
    struct Case {
        int width;      // window width; the viewport is 16:9
        float halfWidth;
        float halfHeight;
    };
    const Case cases[] = {{160, 80.0f, 45.0f}, {163, 81.0f, 45.0f}, {170, 85.0f, 47.0f}};
    for (const Case& c : cases) {
        FractalScene::forgetSharedTarget();
        useViewport(c.width);
        FractalScene scene;
        ASSERT_TRUE(scene.init());
        // Pass 0 raymarches at half resolution; pass 1 upscales its output to the full viewport.
        Pass& raycast = *scene.postProcess->getPass(0);
        EXPECT_EQ(raycast.vec2s["res"][0], c.halfWidth) << "viewport " << viewport.width << "x" << viewport.height;
        EXPECT_EQ(raycast.vec2s["res"][1], c.halfHeight) << "viewport " << viewport.width << "x" << viewport.height;
        EXPECT_TRUE(raycast.useViewport);
        EXPECT_EQ(raycast.viewport.width, int(c.halfWidth));
        EXPECT_EQ(raycast.viewport.height, int(c.halfHeight));

        // Querying the bound texture checks the size of the storage that was actually allocated,
        // not just the size the pass records.
        nolvar::Texture::setActiveUnit(GL_TEXTURE0);
        raycast.outputs[0]->bind();
        GLint width = 0;
        GLint height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        raycast.outputs[0]->unbind();
        EXPECT_EQ(width, int(c.halfWidth));
        EXPECT_EQ(height, int(c.halfHeight));

        Pass& upscale = *scene.postProcess->getPass(1);
        EXPECT_EQ(upscale.viewport.width, viewport.width);
        EXPECT_EQ(upscale.viewport.height, viewport.height);
        // The upscale samples the raycast's output directly, with no copy in between.
        EXPECT_EQ(upscale.textures["tex0"], raycast.outputs[0]);
        EXPECT_NO_GL_ERROR();
    }
}

TEST_F(FractalSceneTest, TimeIsTheSequenceProgress)
{
    loadPaths();
    FractalScene scene;
    ASSERT_TRUE(scene.init());
    struct Case {
        float localTime; // seconds
        float duration;  // seconds
        float time;
    };
    // time is localTime / duration, e.g. 4 of 16 gives 0.25. Every case is an exact binary
    // fraction, which is why exact equality is used.
    const Case cases[] = {{0.0f, 16.0f, 0.0f}, {16.0f, 16.0f, 1.0f}, {4.0f, 16.0f, 0.25f}, {12.0f, 24.0f, 0.5f}};
    auto output = outputTexture();
    for (const Case& c : cases) {
        auto sequence = sequenceAt(c.localTime, c.duration);
        scene.render(output, sequence.get());
        EXPECT_EQ(scene.postProcess->getPass(0)->floats["time"], c.time) << c.localTime << " of " << c.duration;
        // The last pass writes into the caller's texture rather than into a target of its own.
        EXPECT_EQ(scene.postProcess->getPass(1)->outputs[0], output);
    }
    EXPECT_NO_GL_ERROR();
}

TEST_F(FractalSceneTest, BothScenesShareOneHalfTargetWhicheverInitialisesFirst)
{
    // Both orders are run, so the check holds whichever scene creates the shared target; the
    // second scene must reuse both the target and its colour texture.
    for (bool noiseFirst : {false, true}) {
        FractalScene::forgetSharedTarget();
        FractalScene fractal;
        FractalNoiseScene fractalNoise;
        // The casts give the conditional operator a common type, because the two scenes are
        // different classes.
        IScene& first = noiseFirst ? static_cast<IScene&>(fractalNoise) : fractal;
        IScene& second = noiseFirst ? static_cast<IScene&>(fractal) : fractalNoise;
        ASSERT_TRUE(first.init());
        Pass& firstPass = *(noiseFirst ? fractalNoise : fractal).postProcess->getPass(0);
        auto target = firstPass.target;
        auto texture = firstPass.outputs[0];
        ASSERT_TRUE(target);
        ASSERT_TRUE(texture);
        EXPECT_EQ(target->textures[GL_COLOR_ATTACHMENT0], texture);

        ASSERT_TRUE(second.init());
        Pass& secondPass = *(noiseFirst ? fractal : fractalNoise).postProcess->getPass(0);
        EXPECT_EQ(secondPass.target, target) << (noiseFirst ? "noise scene first" : "plain scene first");
        EXPECT_EQ(secondPass.outputs[0], texture);
        // The scenes share only the render target; each keeps its own raycast program.
        EXPECT_NE(fractal.raycastProgram, fractalNoise.raycastProgram);
        EXPECT_TRUE(fractal.raycastProgram->linked);
        EXPECT_TRUE(fractalNoise.raycastProgram->linked);
    }
    EXPECT_NO_GL_ERROR();
}

TEST_F(FractalSceneTest, CameraComesFromThePathNode)
{
    loadPaths();
    FractalScene scene;
    ASSERT_TRUE(scene.init());
    auto output = outputTexture();
    Pass& raycast = *scene.postProcess->getPass(0);
    // The start value is far from any real position, so the first "camera moves" check passes.
    glm::vec3 previous(1e9f);
    for (float localTime : {0.0f, 5.0f, 10.0f, 16.0f}) {
        auto sequence = sequenceAt(localTime, 16.0f);
        scene.render(output, sequence.get());
        // Column 3 of the camera node's world matrix is its translation, and camPos must match it.
        const glm::mat4& world = scene.cameraPath->cameras.front()->getNode()->worldMatrix;
        glm::vec3 position = vec3Of(raycast.vec3s["camPos"]);
        EXPECT_LT(glm::distance(position, glm::vec3(world[3])), 1e-5f) << "at " << localTime << " s";
        EXPECT_EQ(raycast.vec3s["lightPos"], raycast.vec3s["camPos"]);
        glm::vec3 lookAt = vec3Of(raycast.vec3s["camLookAt"]);
        glm::vec3 up = vec3Of(raycast.vec3s["upVector"]);
        // camLookAt and upVector are points, not directions: each lies one unit from the camera,
        // and their offsets from it are perpendicular.
        EXPECT_NEAR(glm::distance(lookAt, position), 1.0f, 1e-4f) << "a point one unit ahead, not a direction";
        EXPECT_NEAR(glm::distance(up, position), 1.0f, 1e-4f) << "a point one unit above, not a direction";
        EXPECT_NEAR(glm::dot(lookAt - position, up - position), 0.0f, 1e-4f);
        // Samples are at least 5 seconds apart, so the camera must cover more than half a unit
        // between them.
        EXPECT_GT(glm::distance(position, previous), 0.5f) << "the camera moves along the path";
        previous = position;
    }
    EXPECT_NO_GL_ERROR();
}

TEST_F(FractalSceneTest, WithoutAPathTheCameraWaitsAtTheOrigin)
{
    FractalScene scene;
    ASSERT_TRUE(scene.init());
    ASSERT_FALSE(scene.cameraPath);
    auto output = outputTexture();
    auto sequence = sequenceAt(3.0f, 16.0f);
    scene.render(output, sequence.get());
    Pass& raycast = *scene.postProcess->getPass(0);
    // With no path, the defaults are camera at the origin, looking at the point one unit along +x,
    // with the up point one unit along +y.
    EXPECT_EQ(raycast.vec3s["camPos"], (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(raycast.vec3s["camLookAt"], (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(raycast.vec3s["upVector"], (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    FrameStats stats = statsOf(scenetest::readPixels(output, viewport.width, viewport.height));
    EXPECT_GT(stats.lumaDeviation, 8.0) << "the origin looks down an open tunnel";
    EXPECT_NO_GL_ERROR();
}

TEST_F(FractalSceneTest, Fractal1FramesAreMovingPictures)
{
    loadPaths();
    FractalScene scene;
    ASSERT_TRUE(scene.init());
    // The four times run from the start of the 16-second sequence to its end.
    expectMovingPictures(framesOf(scene, 16.0f, {0.0f, 5.5f, 11.0f, 16.0f}));
}

TEST_F(FractalSceneTest, Fractal2FramesAreMovingPicturesWithAndWithoutErosion)
{
    loadPaths();
    loadNoise();
    FractalNoiseScene scene;
    ASSERT_TRUE(scene.init());
    EXPECT_EQ(scene.postProcess->getPass(0)->textures["noiseTex"], show->resources.getTexture("noise"));
    auto calm = framesOf(scene, 24.0f, {0.0f, 8.0f, 16.0f, 24.0f});
    // noiseTime comes from the "fractal.noise" track and reads 0 while no value has been set. The
    // noise scene sets no "time" uniform at all.
    EXPECT_EQ(scene.postProcess->getPass(0)->floats["noiseTime"], 0.0f) << "no track reads 0";
    EXPECT_EQ(scene.postProcess->getPass(0)->floats.count("time"), 0u);
    expectMovingPictures(calm);

    setTrack("fractal.noise", 0.9f);
    auto eroded = framesOf(scene, 24.0f, {0.0f, 8.0f, 16.0f, 24.0f});
    EXPECT_EQ(scene.postProcess->getPass(0)->floats["noiseTime"], 0.9f);
    expectMovingPictures(eroded);
    // The 8-second frames are compared because they share a camera and differ only in erosion.
    EXPECT_GT(meanDifference(calm[1], eroded[1]), 2.0) << "the erosion changes the picture";
}

// A half-resolution picture of a hard edge: texels whose centre lies above
// the line y = slope * x + offset (texel units) are white, the rest black.
struct SlantedEdge {
    // Edges are given in half-resolution texel units; texels are tested at their centres (x + 0.5,
    // y + 0.5).
    float slope;
    float offset;

    bool whiteAt(float x, float y) const { return y > slope * x + offset; }

    Pixels texels(int width, int height) const
    {
        // Filling with 255 leaves alpha opaque, since the loop below writes only RGB.
        Pixels texels(static_cast<size_t>(width) * height * 4, 255);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    texels[(static_cast<size_t>(y) * width + x) * 4 + c] = whiteAt(x + 0.5f, y + 0.5f) ? 255 : 0;
        return texels;
    }

    // The share of the full-resolution pixel (x, y) that lies above the
    // line, 0..1, estimated from 8 x 8 points spread over it.
    float coverage(int x, int y) const
    {
        // Full pixel x spans half-resolution x/2 to (x+1)/2, sampled at 8 evenly spaced points per
        // axis. For example, pixel 40 covers texel space 20 to 20.5.
        int inside = 0;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                inside += whiteAt((x + (i + 0.5f) / 8.0f) * 0.5f, (y + (j + 0.5f) / 8.0f) * 0.5f) ? 1 : 0;
        return inside / 64.0f;
    }
};

// The bilinear sample of the red channel of `texels` (width x height,
// clamped at the edges) at the centre of the full-resolution pixel (x, y).
float bilinearRed(const Pixels& texels, int width, int height, int x, int y)
{
    // Halving maps the full pixel's centre into texel space, and subtracting 0.5 aligns it with
    // texel centres. For x = 3: u = 3.5·0.5 − 0.5 = 1.25, so x0 = 1 and fx = 0.25, giving 75% of
    // texel 1 and 25% of texel 2.
    float u = (x + 0.5f) * 0.5f - 0.5f;
    float v = (y + 0.5f) * 0.5f - 0.5f;
    int x0 = static_cast<int>(std::floor(u));
    int y0 = static_cast<int>(std::floor(v));
    float fx = u - x0;
    float fy = v - y0;
    // Clamping mimics edge clamping in a sampler: at x = 0, u = −0.25 gives x0 = −1, which reads
    // texel 0.
    auto red = [&](int tx, int ty) {
        tx = std::clamp(tx, 0, width - 1);
        ty = std::clamp(ty, 0, height - 1);
        return texels[(static_cast<size_t>(ty) * width + tx) * 4] / 255.0f;
    };
    float bottom = red(x0, y0) * (1 - fx) + red(x0 + 1, y0) * fx;
    float top = red(x0, y0 + 1) * (1 - fx) + red(x0 + 1, y0 + 1) * fx;
    return bottom * (1 - fy) + top * fy;
}

TEST_F(FractalSceneTest, UpscaleSmoothsSlantedEdgesBetterThanBilinearAndKeepsFlatAreas)
{
    useViewport(320);
    FractalScene scene;
    ASSERT_TRUE(scene.init());
    // The pass is copied so that its output can be pointed at a new texture without changing the
    // scene's pass; the copy still samples the same tex0 texture.
    Pass upscale = *scene.postProcess->getPass(1);
    const auto& half = upscale.textures["tex0"];
    // useViewport(320) makes the half texture 160 texels wide.
    const int width = viewport.width / 2;
    const int height = viewport.height / 2;
    // Shallow, steep and falling edges: their stairs are several texels long.
    const SlantedEdge edges[] = {{0.3f, 20.0f}, {-0.45f, 60.0f}, {2.8f, -150.0f}, {0.15f, 30.0f}};
    for (const SlantedEdge& edge : edges) {
        Pixels texels = edge.texels(width, height);
        nolvar::Texture::setActiveUnit(GL_TEXTURE0);
        half->bind();
        // The synthetic edge replaces the raymarched picture in the half texture, so the upscale
        // alone decides the result.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        half->unbind();
        auto output = outputTexture();
        // A fresh chain holding only the upscale pass runs once per edge.
        PostProcess chain(viewport);
        upscale.outputs[0] = output;
        chain.addPass(upscale);
        chain.run();
        nolvar::Program::unbind();
        Pixels frame = scenetest::readPixels(output, viewport.width, viewport.height);

        double upscaleError = 0.0;
        double bilinearError = 0.0;
        for (int y = 0; y < viewport.height; ++y)
            for (int x = 0; x < viewport.width; ++x) {
                float truth = edge.coverage(x, y);
                float red = frame[(static_cast<size_t>(y) * viewport.width + x) * 4] / 255.0f;
                upscaleError += std::abs(red - truth);
                bilinearError += std::abs(bilinearRed(texels, width, height, x, y) - truth);
                // This is the edge's vertical distance in texel rows at the pixel's
                // half-resolution position. The margin grows with |slope|, because a steep line's
                // vertical distance grows fast: slope 0.3 allows 3.9 rows, slope 2.8 allows 11.4.
                bool farFromTheEdge = std::abs(y * 0.5f - edge.slope * x * 0.5f - edge.offset) > 3.0f * (1.0f + std::abs(edge.slope));
                if (farFromTheEdge) {
                    EXPECT_NEAR(red, truth, 1.0f / 255.0f) << "flat pixel " << x << "," << y << " slope " << edge.slope;
                }
            }
        // The upscale's total error against the true coverage must be under 90% of what a bilinear
        // stretch of the same texels gives.
        EXPECT_LT(upscaleError, 0.9 * bilinearError) << "slope " << edge.slope << ": the edge is no smoother than bilinear";
        EXPECT_NO_GL_ERROR();
    }
}

// Only the importer is used here: no scene, no programs and no shared target.
class CameraPathFiles : public GlTest {};

TEST_F(CameraPathFiles, ImportWithOneCameraAndOneStackOfTheSequenceLength)
{
    struct Case {
        const char* file;
        double seconds;
    };
    // The expected lengths match the sequence durations the scene tests render with.
    const Case cases[] = {{fractalPathFile, 16.0}, {fractalNoisePathFile, 24.0}};
    for (const Case& c : cases) {
        auto scene = nolvar::importScene(c.file);
        ASSERT_TRUE(scene) << c.file;
        EXPECT_EQ(scene->cameras.size(), 1u) << c.file;
        ASSERT_EQ(scene->animations.size(), 1u) << c.file;
        EXPECT_NEAR(scene->animations[0]->start, 0.0, 1e-6) << c.file;
        EXPECT_NEAR(scene->animations[0]->stop, c.seconds, 1e-3) << c.file;
        // The animation must drive the camera's node; otherwise the camera would not move along
        // the path.
        EXPECT_TRUE(scene->animations[0]->channelsByNode.count(scene->cameras[0]->getNode())) << c.file;
    }
    EXPECT_NO_GL_ERROR();
}

TEST_F(CameraPathFiles, MoveAtASteadySpeedWithoutSuddenTurnsOrRolls)
{
    struct Case {
        const char* file;
        float seconds;
    };
    const Case cases[] = {{fractalPathFile, 16.0f}, {fractalNoisePathFile, 24.0f}};
    const float step = 1.0f / 120.0f; // seconds, four samples per key at 30 keys a second
    for (const Case& c : cases) {
        auto scene = nolvar::importScene(c.file);
        ASSERT_TRUE(scene) << c.file;
        ASSERT_FALSE(scene->animations.empty()) << c.file;
        scene->currentAnimation = scene->animations.front();
        const auto& node = scene->cameras.front()->getNode();
        std::vector<float> speeds;   // world units per second
        float sharpestTurn = 0.0f;   // radians per step, of the look and the up axes
        scene->update(0.0f);
        glm::mat4 previous = node->worldMatrix;
        // t accumulates 1/120 in float, so the last sample may fall slightly before the sequence's
        // end.
        for (float t = step; t <= c.seconds; t += step) {
            scene->update(t);
            const glm::mat4& world = node->worldMatrix;
            // Speed is the distance between consecutive positions divided by the step.
            speeds.push_back(glm::distance(glm::vec3(world[3]), glm::vec3(previous[3])) / step);
            // Columns 0 and 1 are the camera's side and up axes; the angle between consecutive
            // frames catches both turns and rolls. The min keeps a cosine rounded just above 1
            // from making acos return NaN.
            for (int axis : {0, 1}) {
                float cosine = glm::dot(glm::normalize(glm::vec3(world[axis])), glm::normalize(glm::vec3(previous[axis])));
                sharpestTurn = std::max(sharpestTurn, std::acos(std::min(1.0f, cosine)));
            }
            previous = world;
        }
        std::vector<float> sorted = speeds;
        std::sort(sorted.begin(), sorted.end());
        // For an even count this takes the upper of the two middle speeds.
        float median = sorted[sorted.size() / 2];
        EXPECT_GT(median, 0.2f) << c.file;
        // Every step must lie within 0.5 to 1.5 times the median speed. The 2° limit per 1/120 s
        // step is 240° per second.
        EXPECT_LT(sorted.back(), 1.5f * median) << c.file << ": a jump in position";
        EXPECT_GT(sorted.front(), 0.5f * median) << c.file << ": a stall";
        EXPECT_LT(sharpestTurn, glm::radians(2.0f)) << c.file << ": a sudden turn or roll";
    }
    EXPECT_NO_GL_ERROR();
}

} // namespace
