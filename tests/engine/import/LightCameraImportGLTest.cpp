// Imported lights, cameras and animation, checked against what
// tools/content/fbx/scenes/importer_fixtures.py authored in Blender: the
// light settings, the camera's lens and its motion over two seconds, a cube
// spinning a full turn, a still node, a Z-up export of the same scene, and a
// file with two animation stacks.
#include "ImportTestSupport.h"

#include "engine/scene/Camera.h"
#include "engine/scene/Light.h"
#include "tests/support/GlTest.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

using namespace nolvar;
using namespace importtest;

namespace {

// Blender's rotation for Euler angles in degrees (X first, then Y, then Z).
glm::mat4 blenderRotation(const glm::vec3& degrees)
{
    glm::mat4 r = glm::rotate(glm::mat4(1.0f), glm::radians(degrees.z), glm::vec3(0, 0, 1));
    r = glm::rotate(r, glm::radians(degrees.y), glm::vec3(0, 1, 0));
    return glm::rotate(r, glm::radians(degrees.x), glm::vec3(1, 0, 0));
}

// Blender world space (Z up) to the imported scene's world space (Y up).
const glm::mat4 zUpToYUp = glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1, 0, 0));

struct ExpectedLight {
    const char* node;
    int type;
    glm::vec3 color;
    float intensity; // Blender watts: FBX Intensity / 100
    float decay;     // Blender light distance
    bool castShadows;
};

class LightImport : public GlTest, public testing::WithParamInterface<const char*> {};

// Spot: 1000 W, colour (0.5, 0.45, 0.4), distance 15, full cones 60° and
// 30°, shadows on. Lamp: point, 100 W, (0.2, 0.4, 1), distance 5, no
// shadows. Sun: 3 W, white, shadows on (directional lights keep them off).
// lights.fbx carries these settings also as custom properties of the light
// objects, lights-plain.fbx only in the FBX light attributes; there the
// spot's shadows are not even written, being the file template's default,
// and its colour's largest channel is not 1, so neither colour nor
// intensity can be guessed from Assimp's folded colour.
TEST_P(LightImport, LightsCarryTheirAuthoredSettings)
{
    const auto scene = importFixture(GetParam());
    ASSERT_TRUE(scene);
    const ExpectedLight expected[] = {
        {"Spot", Light::Spot, {0.5f, 0.45f, 0.4f}, 1000.0f, 15.0f, true},
        {"Lamp", Light::Point, {0.2f, 0.4f, 1.0f}, 100.0f, 5.0f, false},
        {"Sun", Light::Directional, {1.0f, 1.0f, 1.0f}, 3.0f, 25.0f, false},
    };
    ASSERT_EQ(scene->lights.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ExpectedLight& e = expected[i];
        SCOPED_TRACE(e.node);
        const LightActor& actor = *scene->lights[i];
        EXPECT_EQ(actor.node->name, e.node);
        EXPECT_EQ(actor.light->type(), e.type);
        expectNear(actor.light->color, e.color, 1e-5f);
        EXPECT_NEAR(actor.light->intensity, e.intensity, 1e-3f);
        EXPECT_NEAR(actor.light->decay, e.decay, 1e-3f);
        EXPECT_EQ(actor.light->castShadows, e.castShadows);
    }
}

TEST_P(LightImport, SpotConeIsStoredAsHalfAnglesWithCosines)
{
    const auto scene = importFixture(GetParam());
    ASSERT_TRUE(scene);
    ASSERT_FALSE(scene->lights.empty());
    const auto spot = std::dynamic_pointer_cast<SpotLight>(scene->lights[0]->light);
    ASSERT_TRUE(spot);
    EXPECT_NEAR(spot->innerAngle, 15.0f, 1e-4f);
    EXPECT_NEAR(spot->outerAngle, 30.0f, 1e-4f);
    EXPECT_NEAR(spot->innerAngleCos, std::cos(glm::radians(15.0f)), 1e-6f);
    EXPECT_NEAR(spot->outerAngleCos, std::cos(glm::radians(30.0f)), 1e-6f);
}

// The spot is turned 30° about Blender's x axis; a light shines down its
// node's -Y axis.
TEST_P(LightImport, SpotShinesWhereItWasTurned)
{
    const auto scene = importFixture(GetParam());
    ASSERT_TRUE(scene);
    const glm::mat4 world = findNode(scene->root, "Spot")->worldMatrix;
    const glm::vec3 expected = glm::vec3(zUpToYUp * blenderRotation({30, 0, 0}) * glm::vec4(0, 0, -1, 0));
    expectNear(glm::vec3(world * glm::vec4(0, -1, 0, 0)), expected, 1e-5f);
    expectNear(origin(world), yUp({0, 0, 4}), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutCustomProperties, LightImport, testing::Values("lights.fbx", "lights-plain.fbx"));

// The camera rig slides from (0, -10, 2) to (4, -10, 2) in two seconds; the
// camera under it turns from (80, 0, 0) to (80, 0, 30) degrees. Blender
// cameras look down their -Z axis.
struct CameraPose {
    glm::vec3 eye;
    glm::vec3 forward;
};

CameraPose authoredCameraPose(float seconds)
{
    const float progress = seconds / 2.0f;
    const glm::vec3 eye = glm::mix(glm::vec3(0, -10, 2), glm::vec3(4, -10, 2), progress);
    const glm::mat4 turn = blenderRotation({80.0f, 0.0f, 30.0f * progress});
    return {yUp(eye), glm::vec3(zUpToYUp * turn * glm::vec4(0, 0, -1, 0))};
}

void expectCameraPose(const Camera& camera, const CameraPose& pose)
{
    expectNear(camera.position, pose.eye, 1e-4f);
    expectNear(-glm::vec3(camera.worldMatrix[2]), pose.forward, 1e-4f);
}

// The spinner at (3, 0, 1) turns a full turn about z in two seconds.
glm::mat4 authoredSpinnerWorld(float seconds)
{
    const glm::mat4 at = glm::translate(glm::mat4(1.0f), glm::vec3(3, 0, 1));
    return zUpToYUp * at * blenderRotation({0.0f, 0.0f, 180.0f * seconds});
}

class AnimationImport : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        scene = importFixture("animation.fbx");
        ASSERT_TRUE(scene);
        ASSERT_EQ(scene->animations.size(), 1u);
        ASSERT_EQ(scene->cameras.size(), 1u);
    }

    std::shared_ptr<Scene> scene;
};

TEST_F(AnimationImport, CameraLensComesFromTheHorizontalAngle)
{
    const Camera& camera = *scene->cameras[0]->camera;
    const float aspect = 1920.0f / 1080.0f;
    EXPECT_NEAR(camera.aspect, aspect, 1e-5f);
    EXPECT_NEAR(camera.fov, glm::degrees(2.0f * std::atan(std::tan(glm::radians(30.0f)) / aspect)), 1e-4f);
    EXPECT_NEAR(camera.zNear, 0.5f, 1e-6f);
    EXPECT_NEAR(camera.zFar, 200.0f, 1e-4f);
    EXPECT_EQ(camera.projection, Camera::Perspective);
    EXPECT_FALSE(camera.projDirty);
    EXPECT_FALSE(camera.viewDirty);
}

TEST_F(AnimationImport, CameraStartsAtItsRestPose)
{
    EXPECT_EQ(scene->cameras[0]->node->name, "Cam");
    EXPECT_FALSE(scene->currentAnimation);
    expectCameraPose(*scene->cameras[0]->camera, authoredCameraPose(0.0f));
}

TEST_F(AnimationImport, StackSpansTheSceneFromZero)
{
    const AnimationStack& stack = *scene->animations[0];
    EXPECT_EQ(stack.name, "Scene");
    EXPECT_EQ(stack.start, 0.0);
    EXPECT_NEAR(stack.stop, 2.0, 1e-9);
    EXPECT_NEAR(stack.frameDuration, 1.0 / 24.0, 1e-9);
    for (const char* name : {"CamRig", "Cam", "Spinner", "Still"})
        EXPECT_TRUE(stack.channelsByNode.contains(findNode(scene->root, name))) << name;
    EXPECT_EQ(stack.channelsByNode.size(), 4u);
}

TEST_F(AnimationImport, SampledCameraFollowsTheAuthoredMotion)
{
    scene->currentAnimation = scene->animations[0];
    for (float seconds : {0.0f, 0.3f, 1.0f, 1.37f, 2.0f}) {
        SCOPED_TRACE(seconds);
        scene->update(seconds);
        expectCameraPose(*scene->cameras[0]->camera, authoredCameraPose(seconds));
    }
}

// Animated only in rotation: the file has no translation curves for it, yet
// it must keep its place while it turns, through the gimbal-lock poses of
// its Euler angles (a quarter and three quarters of the turn).
TEST_F(AnimationImport, NodeAnimatedOnlyInRotationTurnsInPlace)
{
    scene->currentAnimation = scene->animations[0];
    const auto spinner = findNode(scene->root, "Spinner");
    for (float seconds : {0.0f, 0.25f, 0.5f, 0.9f, 1.5f, 1.77f, 2.0f}) {
        SCOPED_TRACE(seconds);
        scene->update(seconds);
        expectNear(spinner->worldMatrix, authoredSpinnerWorld(seconds), 1e-4f);
    }
}

// 360° over 48 frames is 7.5° per frame; a jump by a half or whole turn
// between keys would spin the cube the wrong way between them.
TEST_F(AnimationImport, RotationKeysStayContinuous)
{
    const NodeChannels& channels = scene->animations[0]->channelsByNode.at(findNode(scene->root, "Spinner"));
    for (std::size_t axis = RotationX; axis <= RotationZ; ++axis) {
        const auto& keys = channels[axis].keys;
        ASSERT_EQ(keys.size(), 49u);
        for (std::size_t k = 1; k < keys.size(); ++k)
            EXPECT_LE(std::abs(keys[k].value - keys[k - 1].value), 7.5f + 1e-3f) << "axis " << axis << ", key " << k;
    }
}

TEST_F(AnimationImport, StillNodeHasNineEmptyChannelsAndKeepsItsMatrix)
{
    const auto still = findNode(scene->root, "Still");
    const NodeChannels& channels = scene->animations[0]->channelsByNode.at(still);
    for (const AnimationChannel& channel : channels)
        EXPECT_TRUE(channel.keys.empty());
    const glm::mat4 rest = still->localMatrix;
    scene->currentAnimation = scene->animations[0];
    scene->update(1.0f);
    EXPECT_EQ(still->localMatrix, rest);
    expectNear(origin(still->worldMatrix), yUp({-2, 0, 0}), 1e-6f);
}

// The same scene exported Z-up must come out as the Y-up export does.
TEST_F(AnimationImport, ZUpFileIsTurnedToYUp)
{
    const auto zUp = importFixture("animation-zup.fbx");
    ASSERT_TRUE(zUp);
    ASSERT_EQ(zUp->animations.size(), 1u);
    scene->currentAnimation = scene->animations[0];
    zUp->currentAnimation = zUp->animations[0];
    for (float seconds : {0.0f, 0.6f, 1.3f, 2.0f}) {
        SCOPED_TRACE(seconds);
        scene->update(seconds);
        zUp->update(seconds);
        for (const char* name : {"CamRig", "Cam", "Spinner", "Still"}) {
            SCOPED_TRACE(name);
            expectNear(findNode(zUp->root, name)->worldMatrix, findNode(scene->root, name)->worldMatrix, 1e-4f);
        }
        expectNear(zUp->cameras[0]->camera->viewMatrix, scene->cameras[0]->camera->viewMatrix, 1e-4f);
    }
}

using StackImport = GlTest;

// Two NLA strips on "Mover": SlideX moves it 2 along Blender's x in one
// second, SlideY 2 along y.
TEST_F(StackImport, EachStackIsItsOwnTake)
{
    const auto scene = importFixture("two-stacks.fbx");
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->animations.size(), 2u);
    EXPECT_EQ(scene->animations[0]->name, "SlideX");
    EXPECT_EQ(scene->animations[1]->name, "SlideY");
    EXPECT_FALSE(scene->currentAnimation);
    const auto mover = findNode(scene->root, "Mover");
    const glm::vec3 ends[] = {{2, 0, 0}, {0, 2, 0}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(scene->animations[i]->name);
        EXPECT_NEAR(scene->animations[i]->stop, 1.0, 1e-9);
        scene->currentAnimation = scene->animations[i];
        scene->update(0.5f);
        expectNear(origin(mover->worldMatrix), yUp(ends[i] * 0.5f), 1e-5f);
        scene->update(1.0f);
        expectNear(origin(mover->worldMatrix), yUp(ends[i]), 1e-5f);
    }
}

} // namespace
