// The room scene on a real context with the shipped room, cube and
// humanoid files: the lamp's intensity from its track, the particle windows on
// the scene's clock, the camera stack stretched over the sequence, and
// frames in which the figure shows.
#include "engine/gpu/Buffer.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/TextureManager.h"
#include "engine/import/FbxImporter.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ForwardRenderer.h"
#include "engine/scene/Light.h"
#include "engine/scene/Scene.h"
#include "post/PostProcess.h"
#include "scenes/ParticleSystem.h"
#include "scenes/Random.h"
#include "scenes/RoomScene.h"
#include "show/ShaderFolder.h"
#include "tests/scenes/SceneTestSupport.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using scenetest::Pixels;
using scenetest::sequenceAt;

// Rec. 601 luma of pixel `i` in the range 0..255, where `i` counts pixels, not bytes, and the
// alpha byte is ignored.
double luma(const Pixels& pixels, size_t i)
{
    return 0.299 * pixels[i * 4] + 0.587 * pixels[i * 4 + 1] + 0.114 * pixels[i * 4 + 2];
}

TEST(RoomLampTest, IntensityFollowsThePulseWithinTwentyAndForty)
{
    // Each row is a pulse and the intensity it must give. The rows fit 30 + 10 * pulse held to
    // 20..40: 0.6 gives 36, -0.2 gives 28, and 3 is held at 40.
    const float cases[][2] = {{0.0f, 30.0f}, {1.0f, 40.0f}, {-1.0f, 20.0f}, {0.6f, 36.0f},
                              {-0.2f, 28.0f}, {3.0f, 40.0f}, {-7.0f, 20.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(RoomScene::lampIntensity(c[0]), c[1]) << "pulse " << c[0];
}

TEST(RoomWindowsTest, ParticlesMoveOnlyInsideTheWindows)
{
    // The checks pin two windows open at the bottom. The first runs from just after 14 through 15
    // and is shut by 16. The second opens just after 18 and is still open at 24. Exactly 14 and
    // exactly 18 lie outside both.
    EXPECT_FALSE(RoomScene::particlesMoveAt(0.0f));
    EXPECT_FALSE(RoomScene::particlesMoveAt(14.0f));
    EXPECT_TRUE(RoomScene::particlesMoveAt(std::nextafter(14.0f, 15.0f)));
    EXPECT_TRUE(RoomScene::particlesMoveAt(15.0f));
    EXPECT_FALSE(RoomScene::particlesMoveAt(16.0f));
    EXPECT_FALSE(RoomScene::particlesMoveAt(17.0f));
    EXPECT_FALSE(RoomScene::particlesMoveAt(18.0f));
    EXPECT_TRUE(RoomScene::particlesMoveAt(std::nextafter(18.0f, 19.0f)));
    EXPECT_TRUE(RoomScene::particlesMoveAt(24.0f));
}

class RoomSceneTest : public scenetest::SceneTest {
protected:
    // A 320-wide viewport replaces the 160-wide one set by the base fixture, so the figure's
    // middle covers enough pixels to measure.
    void SetUp() override
    {
        SceneTest::SetUp();
        useViewport(320);
        // Matches the GL viewport to the 16:9 viewport: 320 x 180.
        glViewport(0, 0, viewport.width, viewport.height);
        // A fixed step of 1/30 s for every render in these tests.
        show->state.frameDelta = 1.0f / 30.0f;
    }

    // Registers the meshes, programs and textures under the names the scene looks them up by.
    // Without this, init still succeeds but builds less, as the last test shows.
    void loadShowData()
    {
        show->state.renderer = std::make_shared<nolvar::ForwardRenderer>(std::string(shaderFolder));
        DemoResources& resources = show->resources;
        resources.meshMap["hexaroom"] = nolvar::importScene("data/meshes/hexaroom.fbx");
        resources.meshMap["cube"] = nolvar::importScene("data/meshes/cube.fbx");
        resources.meshMap["humanoid"] = nolvar::importScene("data/meshes/humanoid.fbx");
        ASSERT_TRUE(resources.loadPrograms({"noise", "psystem", "room-tf"}));
        resources.textureMap["particle"] =
            nolvar::TextureManager::instance().load("data/textures/particle.png", GL_TEXTURE_2D, "particle");
        auto noise = std::make_shared<nolvar::Texture>(GL_TEXTURE_2D);
        // The noise texture is generated on the GPU rather than loaded from a file.
        ASSERT_TRUE(generateNoiseTexture(*noise));
        resources.textureMap["noise"] = noise;
    }

    // The scene at scene time `time` and local time `localTime` of the
    // 24-second sequence, drawn into a fresh output.
    Pixels frameAt(RoomScene& scene, float time, float localTime)
    {
        auto output = outputTexture();
        auto sequence = sequenceAt(localTime, 24.0f);
        scene.start(output, sequence.get());
        // The time is set after start and before render, so render uses the given time whatever
        // start leaves in it.
        scene.time = time;
        scene.render(output, sequence.get());
        EXPECT_NO_GL_ERROR() << "at " << time << " s";
        return scenetest::readPixels(output, viewport.width, viewport.height);
    }
};

TEST_F(RoomSceneTest, SeedsTheGeneratorAndBuildsTheScene)
{
    loadShowData();
    // Seeding with 99 first lets the check at the end show that init reseeds with its own value.
    DemoRandom::seed(99);
    RoomScene scene;
    ASSERT_TRUE(scene.init());
    ASSERT_FALSE(scene.roomScene->cameras.empty());
    const nolvar::Camera& camera = *scene.roomScene->cameras.front()->camera;
    EXPECT_EQ(camera.fov, 60.0f);
    EXPECT_EQ(camera.zFar, 80.0f);
    EXPECT_EQ(camera.viewport, (std::array<std::int32_t, 4>{0, 0, viewport.width, viewport.height}));
    ASSERT_EQ(scene.roomScene->lights.size(), 1u);
    EXPECT_EQ(scene.roomScene->lights.front(), scene.lightActor);
    // Column 3 of the world matrix is the light's translation.
    EXPECT_EQ(glm::vec3(scene.lightActor->node->worldMatrix[3]), glm::vec3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(scene.lamp->decay, 10.0f);
    ASSERT_TRUE(scene.noiseEffect);
    // The mesh actors drawn with the noise effect are the room's copies of the cube's actors.
    std::vector<std::shared_ptr<nolvar::MeshActor>> noisy;
    for (const auto& actor : scene.roomScene->meshActors)
        if (actor->effect == scene.noiseEffect)
            noisy.push_back(actor);
    const std::shared_ptr<nolvar::Scene> registryCube = show->resources.getMesh("cube");
    ASSERT_EQ(noisy.size(), registryCube->meshActors.size());
    // The room hangs a copy of the cube in its graph: the registry's cube,
    // which other scenes share, keeps no parent and its own nodes.
    EXPECT_TRUE(registryCube->root->parent.expired());
    EXPECT_NE(noisy.front()->node, registryCube->meshActors.front()->node);
    // The unit cube lands at 20 * (p + (0, 1, 0)): x and z -10..10, y 10..30.
    const auto& cubeActor = noisy.front();
    // Bounds are refreshed before the eight corners are taken. Bits 0, 1 and 2 of `i` pick max or
    // min on x, y and z: i = 5 gives (max x, min y, max z).
    cubeActor->mesh->geometry->updateBounds();
    glm::vec3 lowest(1e9f);
    glm::vec3 highest(-1e9f);
    for (int i = 0; i < 8; ++i) {
        const nolvar::Geometry& box = *cubeActor->mesh->geometry;
        const glm::vec3 local((i & 1) ? box.boundsMax.x : box.boundsMin.x, (i & 2) ? box.boundsMax.y : box.boundsMin.y,
                              (i & 4) ? box.boundsMax.z : box.boundsMin.z);
        const glm::vec3 world(cubeActor->node->worldMatrix * glm::vec4(local, 1.0f));
        lowest = glm::min(lowest, world);
        highest = glm::max(highest, world);
    }
    // Axis 1 is y, the only axis raised off the floor.
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(lowest[axis], axis == 1 ? 10.0f : -10.0f, 1e-3f) << "axis " << axis;
        EXPECT_NEAR(highest[axis], axis == 1 ? 30.0f : 10.0f, 1e-3f) << "axis " << axis;
    }
    EXPECT_EQ(scene.humanoidParticles->count, 500000u);

    // The seeding drew from 43456, whatever the state was before.
    DemoRandom::seed(43456);
    // With the generator at 43456, seeding just 8 particles must match the first 8 records of the
    // scene's 500000. Each record is 16 floats.
    const std::vector<float> expected =
        MyParticleSystem::seedOnMesh(show->resources.getMesh("humanoid").get(), 8, glm::vec4(1.0f));
    std::vector<float> first(8 * 16);
    auto buffer = scene.humanoidParticles->resultMesh->getPositionBuffer();
    buffer->bind();
    // 8 records * 16 floats * 4 bytes = 512 bytes from the start of the position buffer.
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(first.size() * 4), first.data());
    nolvar::Buffer::unbindTarget(GL_ARRAY_BUFFER);
    EXPECT_EQ(first, expected);
    EXPECT_NO_GL_ERROR();
}

TEST_F(RoomSceneTest, CameraStackIsPlayedOnceOverTheSequence)
{
    loadShowData();
    RoomScene scene;
    ASSERT_TRUE(scene.init());
    // A separate import of the room serves as the reference, posed directly at a stack time.
    auto reference = nolvar::importScene("data/meshes/hexaroom.fbx");
    ASSERT_FALSE(reference->animations.empty());
    reference->currentAnimation = reference->animations.front();
    const nolvar::AnimationStack& stack = *reference->currentAnimation;
    struct Case {
        float localTime;
        double stackTime;
    };
    // Local times 0, 12 and 24 of the 24-second sequence must map to the stack's start, middle and
    // stop. The scene time stays at 1 s, so only the sequence drives the camera.
    for (Case c : {Case{0.0f, stack.start}, Case{12.0f, (stack.start + stack.stop) / 2}, Case{24.0f, stack.stop}}) {
        frameAt(scene, 1.0f, c.localTime);
        reference->update(static_cast<float>(c.stackTime));
        const glm::mat4& expected = reference->cameras.front()->camera->viewMatrix;
        const glm::mat4& actual = scene.roomScene->cameras.front()->camera->viewMatrix;
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                EXPECT_NEAR(actual[column][row], expected[column][row], 1e-4f) << "at " << c.localTime << " s";
    }
}

TEST_F(RoomSceneTest, ParticlesStepOnlyInTheWindowsOfTheSceneClock)
{
    loadShowData();
    RoomScene scene;
    ASSERT_TRUE(scene.init());
    struct Case {
        float time;
        bool steps;
    };
    for (Case c : {Case{13.9f, false}, Case{14.0f, false}, Case{15.0f, true}, Case{16.0f, false},
                   Case{17.0f, false}, Case{18.0f, false}, Case{18.05f, true}}) {
        // A step replaces `resultMesh`, so a changed pointer shows that the particles stepped.
        // Scene time and local time are kept equal.
        const auto before = scene.humanoidParticles->resultMesh;
        frameAt(scene, c.time, c.time);
        EXPECT_EQ(scene.humanoidParticles->resultMesh != before, c.steps) << "at " << c.time << " s";
    }
}

TEST_F(RoomSceneTest, FramesShowTheRoomAndTheFigure)
{
    loadShowData();
    RoomScene scene;
    ASSERT_TRUE(scene.init());
    for (float pulse : {0.6f, -0.2f}) {
        setTrack("room.lamp", pulse);
        // The comma operator renders the frame first and then reads the lamp intensity that frame
        // set from the track.
        EXPECT_EQ((frameAt(scene, 0.0f, 0.0f), scene.lamp->intensity), RoomScene::lampIntensity(pulse));
    }
    // All three times fall outside the particle windows (checked below), so the render without the
    // figure sees the same particle state.
    for (float time : {2.0f, 7.0f, 17.0f}) {
        const Pixels frame = frameAt(scene, time, time);
        // The figure's middle, projected with the camera of this frame.
        const nolvar::Camera& camera = *scene.roomScene->cameras.front()->camera;
        // A point at the figure's middle goes to clip space, then through NDC to pixels. An NDC x
        // of 0 lands at column 160 of 320.
        const glm::vec4 clip = camera.projMatrix * camera.viewMatrix * glm::vec4(0.0f, 4.8f, 0.0f, 1.0f);
        ASSERT_GT(clip.w, 0.0f) << "the figure is in front of the camera at " << time << " s";
        const int px = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * viewport.width);
        const int py = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * viewport.height);
        // The 4-pixel margin keeps the 7 x 7 sample around (px, py) inside the frame.
        ASSERT_TRUE(px > 4 && px < viewport.width - 4 && py > 4 && py < viewport.height - 4) << time << " s";

        // The same frame without the figure (render draws nothing without
        // its effect; nothing steps at these times).
        const auto effect = std::exchange(scene.humanoidParticles->effect, nullptr);
        const Pixels withoutFigure = frameAt(scene, time, time);
        scene.humanoidParticles->effect = effect;
        double figure = 0.0;
        double background = 0.0;
        // 7 x 7 = 49 pixels, so the figure must raise mean luma there by more than 20.
        for (int y = py - 3; y <= py + 3; ++y)
            for (int x = px - 3; x <= px + 3; ++x) {
                figure += luma(frame, static_cast<size_t>(y * viewport.width + x));
                background += luma(withoutFigure, static_cast<size_t>(y * viewport.width + x));
            }
        EXPECT_GT(figure, background + 49 * 20.0) << "the figure is brighter than what is behind it at " << time;
        // The figure is made of light: no particle darkens what is behind it.
        size_t darkened = 0;
        // Each pixel may drop by up to 2 luma, to allow for rounding.
        for (size_t i = 0; i < frame.size() / 4; ++i)
            darkened += luma(frame, i) < luma(withoutFigure, i) - 2.0 ? 1 : 0;
        EXPECT_EQ(darkened, 0u) << "pixels darkened by the figure at " << time;
        EXPECT_FALSE(RoomScene::particlesMoveAt(time));

        double sum = 0.0;
        double squares = 0.0;
        for (size_t i = 0; i < frame.size() / 4; ++i) {
            sum += luma(frame, i);
            squares += luma(frame, i) * luma(frame, i);
        }
        const double mean = sum / (frame.size() / 4);
        // The standard deviation, sqrt(E[x^2] - mean^2), of the frame's luma must exceed 10.
        EXPECT_GT(std::sqrt(squares / (frame.size() / 4) - mean * mean), 10.0) << "not uniform at " << time;
    }
}

TEST_F(RoomSceneTest, SeekRestartsTheFigureAndStepsItThroughTheWindows)
{
    loadShowData();
    RoomScene scene;
    ASSERT_TRUE(scene.init());
    // Fetches `resultMesh` on each call because stepping replaces it. Reads the first 4096 records
    // of 16 floats each.
    auto positions = [&] {
        std::vector<float> records(4096 * 16);
        auto buffer = scene.humanoidParticles->resultMesh->getPositionBuffer();
        buffer->bind();
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(records.size() * 4), records.data());
        nolvar::Buffer::unbindTarget(GL_ARRAY_BUFFER);
        return records;
    };
    const std::vector<float> seeded = positions();
    // A seek to 22 s passes through both windows.
    scene.seek(22.0f);
    EXPECT_EQ(scene.time, 22.0f);
    const std::vector<float> apart = positions();
    EXPECT_NE(apart, seeded) << "by 22 s the figure has come apart";
    // 10 s is before the first window, so the figure must match the positions right after init.
    scene.seek(10.0f);
    EXPECT_EQ(positions(), seeded) << "before the first window it stands as seeded";
    scene.seek(22.0f);
    EXPECT_EQ(positions(), apart) << "the same jump gives the same figure";
    EXPECT_NO_GL_ERROR();
}

TEST_F(RoomSceneTest, WithoutItsDataTheSceneDrawsWhatItHas)
{
    RoomScene scene;
    ASSERT_TRUE(scene.init());
    EXPECT_FALSE(scene.noiseEffect);
    EXPECT_TRUE(scene.roomScene->cameras.empty());
    EXPECT_FALSE(scene.humanoidParticles->resultMesh);
    scene.seek(20.0f);
    const Pixels frame = frameAt(scene, 20.0f, 20.0f);
    for (size_t i = 0; i < frame.size(); i += 4)
        ASSERT_LE(std::max({frame[i], frame[i + 1], frame[i + 2]}), 1) << "black, pixel " << i / 4;
}

} // namespace
