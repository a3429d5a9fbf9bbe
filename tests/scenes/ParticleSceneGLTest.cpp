// The greetings scene on a real context with the show's content: the tube
// clocks catch up, wait and otherwise move at a random pace, drawing once
// per tube per frame whatever they do, and grow the tubes to clock /
// duration; the camera, cube and light are wired as the scene needs them;
// frames along the sequence, the pull-out at its end included, are real
// pictures to which both the clouds and the lit tubes contribute; a seek
// restarts the clouds and sets the clocks; and missing content is reported
// and draws black.
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/TextureManager.h"
#include "engine/import/FbxImporter.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ForwardRenderer.h"
#include "engine/scene/Scene.h"
#include "scenes/CurveMesh.h"
#include "scenes/ParticleMesh.h"
#include "scenes/ParticleScene.h"
#include "scenes/Random.h"
#include "scenes/SceneRegistry.h"
#include "show/ShaderFolder.h"
#include "tests/scenes/SceneTestSupport.h"
#include "timeline/DemoResources.h"
#include "timeline/ResourceTables.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using scenetest::Pixels;
using scenetest::sequenceAt;

// Seconds: the length of the timeline row `label`, 0 without one.
float rowDuration(const char* label)
{
    for (const TimelineRow& row : timelineTable())
        if (std::string(row.sequence) == label)
            return row.duration;
    return 0.0f;
}

const float duration = rowDuration("greetings1"); // seconds

// The classic rand rule written out, for the draws a frame must take.
std::vector<int> drawsFrom(std::uint32_t state, int count)
{
    std::vector<int> draws;
    for (int i = 0; i < count; ++i) {
        state = state * 214013u + 2531011u;
        draws.push_back(static_cast<int>((state >> 16) & 0x7FFF));
    }
    return draws;
}

// Pieces of a tube with vertices written (the rest are all zero).
int grownPieces(const CurveMesh& tube)
{
    const auto& buffer = *tube.getPositionBuffer();
    const auto* vertices = reinterpret_cast<const glm::vec4*>(buffer.data.get());
    int grown = 0;
    for (int piece = 0; piece < tube.pieceCount(); ++piece)
        for (int v = 0; v < CurveMesh::verticesPerPiece; ++v)
            if (vertices[piece * CurveMesh::verticesPerPiece + v] != glm::vec4(0.0f)) {
                grown = piece + 1;
                break;
            }
    return grown;
}

double meanLuma(const Pixels& pixels)
{
    double sum = 0.0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        sum += 0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2];
    return sum / (pixels.size() / 4);
}

double lumaDeviation(const Pixels& pixels)
{
    const double mean = meanLuma(pixels);
    double squares = 0.0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const double luma = 0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2];
        squares += (luma - mean) * (luma - mean);
    }
    return std::sqrt(squares / (pixels.size() / 4));
}

// Pixels whose colour differs by more than `threshold` in some channel.
int changedPixels(const Pixels& a, const Pixels& b, int threshold = 24)
{
    int changed = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        changed += std::abs(a[i] - b[i]) > threshold || std::abs(a[i + 1] - b[i + 1]) > threshold ||
                   std::abs(a[i + 2] - b[i + 2]) > threshold;
    return changed;
}

// Pixels that `a` shows brighter than `b` by more than `threshold` in luma.
int brightenedPixels(const Pixels& a, const Pixels& b, double threshold = 24.0)
{
    int brightened = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        const double lumaA = 0.299 * a[i] + 0.587 * a[i + 1] + 0.114 * a[i + 2];
        const double lumaB = 0.299 * b[i] + 0.587 * b[i + 1] + 0.114 * b[i + 2];
        brightened += lumaA - lumaB > threshold;
    }
    return brightened;
}

TEST(TubeClockTest, CatchesUpWaitsOrMovesAtTheDrawnPace)
{
    struct Case {
        float clock, localTime, dt;
        int draw;
        float expected;
        const char* what;
    };
    const float halfPace = 16383.0f / 32767.0f * 2.999f + 0.001f;
    const Case cases[] = {
        {0.0f, 3.5f, 0.5f, 32767, 0.6f, "more than 3 s behind: catches up at 1.2"},
        {0.0f, 3.0f, 0.5f, 0, 0.0005f, "exactly 3 s behind: its own pace"},
        {10.0f, 6.9f, 0.5f, 32767, 10.05f, "more than 3 s ahead: waits at 0.1"},
        {10.0f, 7.0f, 0.5f, 32767, 11.5f, "exactly 3 s ahead: its own pace"},
        {2.0f, 2.0f, 0.1f, 0, 2.0001f, "slowest pace 0.001"},
        {2.0f, 2.0f, 0.1f, 32767, 2.3f, "fastest pace 3"},
        {2.0f, 2.0f, 0.1f, 16383, 2.0f + halfPace * 0.1f, "middle pace"},
        {0.0f, 0.0f, 5.0f, 32767, 15.0f, "a long frame can leave the window"},
        {15.0f, 5.0f, 0.1f, 0, 15.01f, "and the next frames wait for the sequence"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ParticleScene::advanceTubeClock(c.clock, c.localTime, c.dt, c.draw), c.expected, 1e-5f) << c.what;
}

// A straight run at 60 frames a second, over many generator states, keeps
// its clock where a seek puts it, on average: ahead at the mean pace, then
// three seconds ahead of the sequence.
TEST(TubeClockTest, ExpectedClockIsTheAverageOfStraightRuns)
{
    const float dt = 1.0f / 60.0f;
    const float checkpoints[] = {1.0f, 3.0f, 5.0f, 8.0f, 12.0f};
    const int runs = 200;
    double sums[std::size(checkpoints)] = {};
    for (int run = 0; run < runs; ++run) {
        DemoRandom::seed(static_cast<std::uint32_t>(1000 + run));
        float clock = 0.0f;
        size_t next = 0;
        for (int frame = 1; next < std::size(checkpoints); ++frame) {
            const float localTime = frame * dt;
            clock = ParticleScene::advanceTubeClock(clock, localTime, dt, DemoRandom::next());
            if (localTime >= checkpoints[next])
                sums[next++] += clock;
        }
    }
    for (size_t i = 0; i < std::size(checkpoints); ++i)
        EXPECT_NEAR(sums[i] / runs, ParticleScene::expectedTubeClock(checkpoints[i]), 0.1)
            << "at " << checkpoints[i] << " s";
}

// The two spirals: 16 joined segments each from (±1, 0, 0) up to 22, the
// second's joints the first's mirrored through the vertical axis, both
// rising all the way and staying about a unit from the axis.
TEST(SpiralPathTest, IntertwinedMirroredSpiralsUpTo22)
{
    const BezierPath& first = ParticleScene::spiralPath(0);
    const BezierPath& second = ParticleScene::spiralPath(1);
    ASSERT_EQ(first.segments.size(), 16u);
    ASSERT_EQ(second.segments.size(), 16u);
    EXPECT_EQ(first.evaluate(0.0f), glm::vec3(1, 0, 0));
    EXPECT_EQ(second.evaluate(0.0f), glm::vec3(-1, 0, 0));
    EXPECT_LT(glm::distance(first.evaluate(1.0f), glm::vec3(-0.8391f, 22.0f, 0.544f)), 1e-5f);
    for (size_t i = 0; i < 16; ++i) {
        for (const BezierPath* path : {&first, &second})
            if (i > 0) {
                EXPECT_EQ(path->segments[i].points[0], path->segments[i - 1].points[3]) << "segment " << i;
            }
        const glm::vec3 joint = first.segments[i].points[3];
        EXPECT_EQ(second.segments[i].points[3], glm::vec3(-joint.x, joint.y, -joint.z)) << "segment " << i;
    }
    float previousHeight = -1.0f;
    for (int i = 0; i <= 320; ++i) {
        const glm::vec3 p = first.evaluate(i / 320.0f);
        EXPECT_GE(p.y, previousHeight) << "u = " << i / 320.0f;
        previousHeight = p.y;
        const float radius = std::sqrt(p.x * p.x + p.z * p.z);
        EXPECT_GT(radius, 0.6f) << "u = " << i / 320.0f;
        EXPECT_LT(radius, 1.25f) << "u = " << i / 320.0f;
    }
}

// The braids round seven names standing a quarter turn apart at heights
// 0.5 to 21.5 (as the greetings model places them), given out of order:
// joined segments from the floor to 22, both braids straight behind every
// name at its height and in front of it halfway between two names, each at
// its own distance from the axis all the way up.
TEST(BraidPathTest, BehindEveryNameAtItsHeightAndInFrontBetween)
{
    std::vector<ParticleScene::NameMark> marks;
    for (int k = 6; k >= 0; --k)
        marks.push_back({0.5f + 3.5f * k, std::remainder(2.6f + 0.8f * k, glm::two_pi<float>())});
    const float radii[] = {ParticleScene::braidRadius, ParticleScene::braidRadius + ParticleScene::braidRadiusStep};
    const auto angleBetween = [](glm::vec3 p, float angle) {
        return std::abs(std::remainder(std::atan2(p.x, p.z) - angle, glm::two_pi<float>()));
    };
    for (int k = 0; k < ParticleScene::tubeCount; ++k) {
        const BezierPath path = ParticleScene::braidPath(k, marks);
        ASSERT_EQ(path.segments.size(), static_cast<size_t>(ParticleScene::braidSegments));
        EXPECT_NEAR(path.evaluate(0.0f).y, 0.0f, 1e-5f);
        EXPECT_NEAR(path.evaluate(1.0f).y, ParticleScene::braidTop, 1e-4f);
        for (size_t i = 1; i < path.segments.size(); ++i)
            EXPECT_EQ(path.segments[i].points[0], path.segments[i - 1].points[3]) << "segment " << i;
        for (const ParticleScene::NameMark& mark : marks) {
            const glm::vec3 behind = path.evaluate(mark.height / ParticleScene::braidTop);
            EXPECT_NEAR(behind.y, mark.height, 1e-3f);
            EXPECT_LT(angleBetween(behind, mark.angle), 0.02f) << "tube " << k << " at " << mark.height;
            if (mark.height < 20.0f) {
                const glm::vec3 between = path.evaluate((mark.height + 1.75f) / ParticleScene::braidTop);
                EXPECT_GT(angleBetween(between, mark.angle + 0.4f), 3.0f) << "tube " << k << " above " << mark.height;
            }
        }
        for (int i = 0; i <= 960; ++i) {
            const glm::vec3 p = path.evaluate(i / 960.0f);
            EXPECT_NEAR(std::hypot(p.x, p.z), radii[k], 0.02f) << "tube " << k << ", u = " << i / 960.0f;
        }
    }
    const glm::vec3 tube0 = ParticleScene::braidPath(0, marks).evaluate(0.3f);
    const glm::vec3 tube1 = ParticleScene::braidPath(1, marks).evaluate(0.3f);
    EXPECT_GT(glm::distance(tube0, tube1), 0.5f) << "the braids wind opposite ways";
}

TEST(ParticleSceneRegistryTest, RegisteredAsParticlesTextInTheShowsOrder)
{
    const std::vector<std::string> order{"intro", "particlesText", "burn", "cubes", "room",
                                         "fractal", "fractalNoise", "outro"};
    std::vector<size_t> positions;
    bool found = false;
    for (const SceneEntry& entry : sceneRegistry()) {
        const auto at = std::find(order.begin(), order.end(), entry.name);
        ASSERT_NE(at, order.end()) << entry.name;
        positions.push_back(static_cast<size_t>(at - order.begin()));
        found = found || std::string(entry.name) == "particlesText";
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

class ParticleSceneTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        useViewport(320);
        show->state.renderer = std::make_shared<nolvar::ForwardRenderer>(std::string(shaderFolder));
    }

    void loadContent()
    {
        auto& resources = show->resources;
        ASSERT_TRUE(resources.loadPrograms({"particle", "particle-tf", "noise"}));
        resources.textureMap["particle"] =
            nolvar::TextureManager::instance().load("data/textures/particle.png", GL_TEXTURE_2D, "particle");
        auto noise = std::make_shared<nolvar::Texture>(GL_TEXTURE_2D);
        ASSERT_TRUE(generateNoiseTexture(*noise));
        resources.textureMap["noise"] = noise;
        resources.meshMap["longtext"] = nolvar::importScene("data/meshes/credits.fbx");
        resources.meshMap["cube"] = nolvar::importScene("data/meshes/cube.fbx");
        ASSERT_TRUE(resources.meshMap["longtext"]);
        ASSERT_TRUE(resources.meshMap["cube"]);
    }

    // Renders one frame at `localTime` after a frame step of `dt` seconds.
    Pixels frameAt(ParticleScene& scene, float localTime, float dt)
    {
        show->state.frameDelta = dt;
        auto sequence = sequenceAt(localTime, duration);
        scene.render(output, sequence.get());
        EXPECT_NO_GL_ERROR() << "at " << localTime << " s";
        return scenetest::readPixels(output, viewport.width, viewport.height);
    }

    void startScene(ParticleScene& scene)
    {
        ASSERT_TRUE(scene.init());
        output = outputTexture();
        auto sequence = sequenceAt(0.0f, duration);
        scene.start(output, sequence.get());
        EXPECT_NO_GL_ERROR();
    }

    std::shared_ptr<nolvar::Texture> output;
};

TEST_F(ParticleSceneTest, InitWiresCameraCloudsCubeTubesAndLight)
{
    loadContent();
    ParticleScene scene;
    startScene(scene);
    const auto& text = *show->resources.meshMap["longtext"];
    ASSERT_EQ(scene.particleMeshes.size(), text.meshActors.size());
    const nolvar::Camera& camera = *text.cameras.front()->camera;
    EXPECT_EQ(camera.fov, 60.0f);
    EXPECT_EQ(camera.zNear, 0.1f);
    EXPECT_EQ(camera.zFar, 400.0f);
    EXPECT_FLOAT_EQ(camera.aspect, 16.0f / 9.0f);
    EXPECT_EQ(camera.viewport, (std::array<std::int32_t, 4>{0, 0, viewport.width, viewport.height}));
    int particles = 0;
    for (size_t i = 0; i < scene.particleMeshes.size(); ++i) {
        particles += scene.particleMeshes[i]->count;
        // Each cloud hangs on its text actor's own node.
        EXPECT_EQ(scene.particleScene->meshActors[i]->node, text.meshActors[i]->node);
        EXPECT_EQ(scene.particleScene->meshActors[i]->effect, scene.particleEffect);
    }
    EXPECT_GT(particles, 100000);
    // The cube is the last actor: a hundred times its model size around the origin.
    const auto& cubeActor = *scene.particleScene->meshActors.back();
    EXPECT_EQ(cubeActor.effect, scene.noiseEffect);
    const glm::vec4 corner = cubeActor.node->worldMatrix * glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
    EXPECT_NEAR(corner.x, 50.0f, 1e-3f);
    EXPECT_NEAR(corner.y, 50.0f, 1e-3f);
    EXPECT_TRUE(show->resources.getMesh("cube")->root->parent.expired())
        << "the scene scales its own copy of the cube, not the one the registry shares";
    // Tubes: lit by their material, the first warm, the second cool.
    ASSERT_EQ(scene.curveScene->meshActors.size(), 2u);
    EXPECT_EQ(scene.curveScene->meshActors[0]->effect, nullptr);
    EXPECT_GT(scene.curveMeshes[0]->material->diffuse.r, scene.curveMeshes[0]->material->diffuse.b);
    EXPECT_LT(scene.curveMeshes[1]->material->diffuse.r, scene.curveMeshes[1]->material->diffuse.b);
    // The light rides with the camera.
    frameAt(scene, 5.0f, 1.0f / 30.0f);
    const glm::vec3 lightAt(scene.curveScene->lights.front()->node->worldMatrix[3]);
    EXPECT_LT(glm::distance(lightAt, camera.position), 1e-3f);
}

TEST_F(ParticleSceneTest, OneDrawPerTubePerFrameAndTubesGrownToTheirClocks)
{
    loadContent();
    ParticleScene scene;
    startScene(scene);
    const float dt = 0.05f;
    struct Frame {
        float seekTo;    // sets both clocks to expectedTubeClock(seekTo)
        float localTime;
        const char* what;
    };
    const Frame frames[] = {
        {6.0f, 7.5f, "within the window: the drawn pace"},  // clocks at 9
        {2.0f, 9.0f, "behind: catching up"},                // 3.001
        {10.0f, 4.0f, "ahead: waiting"},                    // 13
    };
    for (const Frame& f : frames) {
        scene.seek(f.seekTo);
        const std::uint32_t seed = 777;
        DemoRandom::seed(seed);
        frameAt(scene, f.localTime, dt);
        const std::vector<int> draws = drawsFrom(seed, 3);
        for (int k = 0; k < 2; ++k) {
            const float start = ParticleScene::expectedTubeClock(f.seekTo);
            const float clock = ParticleScene::advanceTubeClock(start, f.localTime, dt, draws[k]);
            EXPECT_FLOAT_EQ(scene.curveClocks[k], clock) << f.what << ", tube " << k;
            const int pieces = scene.curveMeshes[k]->pieceCount();
            EXPECT_EQ(grownPieces(*scene.curveMeshes[k]), int(pieces * (clock / duration)) + 1)
                << f.what << ", tube " << k;
        }
        EXPECT_EQ(DemoRandom::next(), draws[2]) << f.what << ": a frame took other than two draws";
    }
}

// A frame whose step carries a clock from just before the end to past it
// completes the tube (the step jumps over the last piece), and later frames
// leave it so; so does a seek past the end.
TEST_F(ParticleSceneTest, TubesCompleteWhenTheirClocksPassTheEnd)
{
    loadContent();
    ParticleScene scene;
    startScene(scene);
    auto complete = [](const CurveMesh& tube) {
        const auto* vertices = reinterpret_cast<const glm::vec4*>(tube.getPositionBuffer()->data.get());
        const int last = tube.pieceCount() - 1;
        // Side +N's end corners d' and c' of the last piece surround the path's end.
        const glm::vec3 end = (glm::vec3(vertices[last * 24 + 2]) + glm::vec3(vertices[last * 24 + 5])) * 0.5f;
        return glm::distance(end, tube.positions.back()) < 0.06f;
    };
    std::uint32_t seed = 1;
    while (std::min(drawsFrom(seed, 2)[0], drawsFrom(seed, 2)[1]) < 20000) // paces of 1.8 and more
        ++seed;
    scene.seek(duration - 3.1f); // clocks 0.1 s short of the end: the last piece not grown
    EXPECT_FALSE(complete(*scene.curveMeshes[0]));
    DemoRandom::seed(seed);
    frameAt(scene, duration - 3.05f, 0.5f);
    for (int k = 0; k < 2; ++k) {
        EXPECT_GT(scene.curveClocks[k], duration);
        EXPECT_TRUE(complete(*scene.curveMeshes[k])) << "tube " << k;
    }
    const int serial = scene.curveMeshes[0]->getPositionBuffer()->serial;
    frameAt(scene, duration - 3.0f, 0.1f);
    EXPECT_EQ(scene.curveMeshes[0]->getPositionBuffer()->serial, serial) << "a finished tube was grown again";
    scene.seek(0.0f);
    scene.seek(duration - 1.0f);
    EXPECT_TRUE(complete(*scene.curveMeshes[1]));
}

TEST_F(ParticleSceneTest, FramesShowGlowingCloudsAndBothTubes)
{
    loadContent();
    ParticleScene scene;
    startScene(scene);
    for (float localTime : {1.5f, 7.0f, 12.5f, 15.5f}) {
        scene.seek(localTime);
        // A still frame (no step) with everything, then without each tube,
        // then without the clouds.
        const Pixels full = frameAt(scene, localTime, 0.0f);
        EXPECT_GT(lumaDeviation(full), 10.0) << localTime << " s: nearly uniform";
        EXPECT_LT(meanLuma(full), 100.0) << localTime << " s: no dark surroundings";
        const int brightest = *std::max_element(full.begin(), full.end());
        EXPECT_GT(brightest, 200) << localTime << " s: nothing glows";
        const int pixels = viewport.width * viewport.height;
        auto tubes = scene.curveScene->meshActors;
        for (size_t k = 0; k < tubes.size(); ++k) {
            scene.curveScene->meshActors = {tubes[1 - k]};
            const Pixels withoutTube = frameAt(scene, localTime, 0.0f);
            EXPECT_GT(brightenedPixels(full, withoutTube), pixels / 2000)
                << localTime << " s: tube " << k << " not seen lit";
        }
        scene.curveScene->meshActors = tubes;
        auto clouds = scene.particleScene->meshActors;
        scene.particleScene->meshActors.erase(scene.particleScene->meshActors.begin(),
                                              scene.particleScene->meshActors.end() - 1);
        const Pixels withoutClouds = frameAt(scene, localTime, 0.0f);
        scene.particleScene->meshActors = clouds;
        EXPECT_GT(changedPixels(full, withoutClouds), pixels / 50) << localTime << " s: clouds not visible";
        EXPECT_EQ(frameAt(scene, localTime, 0.0f), full) << localTime << " s: a still frame changed";
    }
}

TEST_F(ParticleSceneTest, SeekRestartsCloudsAndSetsTubeClocks)
{
    loadContent();
    ParticleScene scene;
    startScene(scene);
    for (float t = 0.0f; t < 1.0f; t += 0.25f)
        frameAt(scene, t, 0.25f);
    auto recordsOf = [](const ParticleMesh& cloud) {
        const auto& buffer = cloud.geometry->getAttributeBuffer(0);
        std::vector<ParticleRecord> records(static_cast<size_t>(buffer->size) / sizeof(ParticleRecord));
        glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, buffer->size, records.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return records;
    };
    scene.seek(0.0f);
    frameAt(scene, 0.0f, 0.0f); // the particles settle when the scene is next drawn
    EXPECT_EQ(scene.time, 0.0f);
    EXPECT_EQ(scene.curveClocks[0], 0.0f);
    EXPECT_EQ(scene.curveClocks[1], 0.0f);
    const ParticleMesh& cloud = *scene.particleMeshes.front();
    auto restarted = recordsOf(cloud);
    ASSERT_EQ(restarted.size(), cloud.particleRecords.size());
    // The frame's own step (of 0 s) keeps every particle as seeded, except
    // that one seeded with life exactly 1 is born again.
    int asSeeded = 0;
    for (size_t i = 0; i < restarted.size(); ++i)
        asSeeded += cloud.particleRecords[i].life == 1.0f ||
                    std::memcmp(&restarted[i], &cloud.particleRecords[i], sizeof(ParticleRecord)) == 0;
    EXPECT_EQ(asSeeded, int(restarted.size()));

    scene.seek(8.0f);
    EXPECT_EQ(scene.time, 8.0f);
    EXPECT_EQ(scene.curveClocks[0], 11.0f) << "3 s ahead, where a straight run keeps it";
    EXPECT_EQ(scene.curveClocks[1], 11.0f);
    EXPECT_EQ(grownPieces(*scene.curveMeshes[0]), int(scene.curveMeshes[0]->pieceCount() * 11.0f / duration) + 1);
    frameAt(scene, 8.0f, 0.0f);
    auto settled = recordsOf(cloud);
    int aged = 0;
    for (size_t i = 0; i < settled.size(); ++i)
        aged += settled[i].life != cloud.particleRecords[i].life;
    EXPECT_EQ(aged, int(settled.size())) << "the clouds were not stepped to the new time";
    EXPECT_NO_GL_ERROR();
}

TEST_F(ParticleSceneTest, MissingContentIsReportedAndDrawsBlack)
{
    ParticleScene scene;
    testing::internal::CaptureStderr();
    startScene(scene);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("ParticleScene::init: mesh 'longtext' is missing"), std::string::npos) << report;
    EXPECT_NE(report.find("ParticleScene::init: program 'noise' is missing"), std::string::npos) << report;
    const Pixels frame = frameAt(scene, 3.0f, 0.1f);
    EXPECT_EQ(*std::max_element(frame.begin(), frame.end()), 0);
}

} // namespace
