// Scenes: the animation update (its time span, the rebuilt local matrices,
// the world-matrix refresh, the imported camera convention), append, and the
// copy a scene may change without touching the original it shares.
#include "engine/gpu/Mesh.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Light.h"
#include "engine/scene/Scene.h"
#include "tests/engine/scene/MatrixMatchers.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

using namespace nolvar;
using scenetest::matricesNear;
using scenetest::vectorsNear;

// Expected local matrix for an animated spinner, since a sample puts translation 0 and scaling 1
// in place of the imported ones; for example, rotationY(90) takes (1, 0, 0) to (0, 0, -1).
glm::mat4 rotationY(float degrees)
{
    return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), {0.0f, 1.0f, 0.0f});
}

// A scene with a "spinner" node whose only animated channel is rotation y
// (0 degrees at 1 s, 90 degrees at 3 s), an "arm" child 2 units along x and a
// camera on the arm. The imported local matrices carry a translation and a
// scaling that the animation must replace.
class SceneUpdate : public ::testing::Test {
protected:
    // The arm's 2-unit offset is set only here and is never animated, while resetPose restores
    // just the spinner's local matrix and the stale values. That is why the tests can compare
    // against arm->localMatrix after any update.
    void SetUp() override
    {
        arm->localMatrix = glm::translate(glm::mat4(1.0f), {2.0f, 0.0f, 0.0f});
        scene.root->addChild(spinner);
        spinner->addChild(arm);
        scene.cameras.push_back(std::make_shared<CameraActor>(arm, camera));
        stack->start = 1.0;
        stack->stop = 3.0;
        // channelsByNode is keyed by the node pointer, and operator[] creates the node's channel
        // set. The keys are therefore attached to this exact spinner object, and a copied scene
        // needs its own entry.
        NodeChannels& channels = stack->channelsByNode[spinner];
        channels[RotationY].addKey(1.0f, 0.0f);
        channels[RotationY].addKey(3.0f, 90.0f);
        stack->channelsByNode[arm]; // nine empty channels: keeps its matrix
        scene.animations.push_back(stack);
        // Update does anything only while a current animation is set; the WithoutCurrentAnimation
        // test clears it and sees no change.
        scene.currentAnimation = stack;
        resetPose();
    }

    // The imported spinner matrix and stale values that only an update replaces.
    void resetPose()
    {
        spinner->localMatrix = importedSpinnerLocal;
        // A uniform 9x scale can never come from the rotation and offsets used here, so any
        // refresh of these matrices shows up as a mismatch.
        arm->worldMatrix = stale;
        camera->viewMatrix = stale;
    }

    // Translate (5, 6, 7) after a uniform scale of 3. An update inside the span must leave none of
    // this in the spinner's local matrix.
    const glm::mat4 importedSpinnerLocal =
        glm::translate(glm::mat4(1.0f), {5.0f, 6.0f, 7.0f}) * glm::scale(glm::mat4(1.0f), {3.0f, 3.0f, 3.0f});
    const glm::mat4 stale = glm::scale(glm::mat4(1.0f), {9.0f, 9.0f, 9.0f});
    Scene scene;
    std::shared_ptr<TransformNode> spinner = std::make_shared<TransformNode>("spinner");
    std::shared_ptr<TransformNode> arm = std::make_shared<TransformNode>("arm");
    std::shared_ptr<Camera> camera = std::make_shared<Camera>();
    std::shared_ptr<AnimationStack> stack = std::make_shared<AnimationStack>();
};

TEST_F(SceneUpdate, SamplesInsideTheSpanInclusiveAndDoesNothingOutside)
{
    struct Case {
        const char* what;
        float time;      // seconds
        bool animated;   // whether anything changes
        float angle;     // expected rotation y, degrees
    };
    // The span is [1, 3] s, with both ends included. At 2 s the expected 45 degrees is halfway
    // between the keys: 0 + 90 * (2 - 1) / (3 - 1). At 0.5 s and 3.5 s nothing may be written.
    const Case cases[] = {
        {"before start", 0.5f, false, 0.0f}, {"exactly start", 1.0f, true, 0.0f},
        {"inside", 2.0f, true, 45.0f},       {"exactly stop", 3.0f, true, 90.0f},
        {"after stop", 3.5f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the imported pose. Without this, a "not animated" case would still
        // see the previous case's rotation and fail.
        resetPose();
        scene.update(c.time);
        if (!c.animated) {
            EXPECT_EQ(spinner->localMatrix, importedSpinnerLocal);
            EXPECT_EQ(arm->worldMatrix, stale);
            EXPECT_EQ(camera->viewMatrix, stale);
            continue;
        }
        // Translation 0 and scaling 1 replace the imported ones.
        EXPECT_TRUE(matricesNear(spinner->localMatrix, rotationY(c.angle)));
        EXPECT_TRUE(matricesNear(arm->worldMatrix, rotationY(c.angle) * arm->localMatrix));
        // The arm's origin is (2, 0, 0) turned by the spinner. At 90 degrees it lands at (0, 0,
        // -2).
        const glm::vec3 armOrigin = rotationY(c.angle) * glm::vec4(2.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_TRUE(vectorsNear(camera->position, armOrigin));
        // The view matrix must be the inverse of the camera's world matrix, so their product is
        // the identity.
        EXPECT_TRUE(matricesNear(camera->viewMatrix * camera->worldMatrix, glm::mat4(1.0f)));
    }
}

// Here 2 s lies inside the stack's span, so only the missing current animation keeps every value
// untouched.
TEST_F(SceneUpdate, WithoutCurrentAnimationNothingChanges)
{
    scene.currentAnimation = nullptr;
    scene.update(2.0f);
    EXPECT_EQ(spinner->localMatrix, importedSpinnerLocal);
    EXPECT_EQ(arm->worldMatrix, stale);
    EXPECT_EQ(camera->viewMatrix, stale);
}

TEST_F(SceneUpdate, RebuildsLocalMatrixAsTranslateRotateZYXScale)
{
    NodeChannels& channels = stack->channelsByNode[spinner];
    // Values in channel order: translation (1, 2, 3), rotation (90, 90, 90) degrees, scaling (2,
    // 3, 4). The traces below depend on this order.
    const float values[] = {1.0f, 2.0f, 3.0f, 90.0f, 90.0f, 90.0f, 2.0f, 3.0f, 4.0f};
    for (std::size_t i = 0; i < AnimationChannelCount; ++i) {
        // The two rotation-y keys from SetUp are removed first, so each channel holds one constant
        // key and the result depends on the values alone.
        channels[i].keys.clear();
        channels[i].addKey(0.0f, values[i]);
    }
    // 2 s is inside the [1, 3] span set in SetUp, and it lies after every key at 0 s.
    scene.update(2.0f);
    // (0, 1, 0) scaled to (0, 3, 0); Rx(90) takes it to (0, 0, 3), Ry(90) to
    // (3, 0, 0), Rz(90) to (0, 3, 0); translated to (1, 5, 3).
    EXPECT_TRUE(vectorsNear(glm::vec3(spinner->localMatrix * glm::vec4(0.0f, 1.0f, 0.0f, 1.0f)),
                            glm::vec3(1.0f, 5.0f, 3.0f)));
    // (1, 0, 0) scaled to (2, 0, 0); Rx keeps it, Ry(90) takes it to
    // (0, 0, -2), Rz keeps it; translated to (1, 2, 1).
    EXPECT_TRUE(vectorsNear(glm::vec3(spinner->localMatrix * glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)),
                            glm::vec3(1.0f, 2.0f, 1.0f)));
}

// Imported cameras look down their node's +X axis with +Y up.
TEST(SceneCamera, LooksDownTheNodesPlusXWithPlusYUp)
{
    struct Case {
        const char* what;
        glm::mat4 nodeLocal;
        glm::vec3 worldPoint;
        glm::vec3 expectedEyePoint; // eye space: -z ahead, +y up, +x right
    };
    const glm::mat4 atFive = glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, 5.0f});
    // With rotationY(90), the node's +X points to world -Z. Placed at z = 5, the origin is then 5
    // ahead. The point (0, 2, 4) is 1 ahead and 2 up, so its eye point is (0, 2, -1). After the
    // roll about X, the node's +Y points to world +Z, so (3, 0, 1) is 3 ahead and 1 up.
    const Case cases[] = {
        {"unrotated: ahead is +x", glm::mat4(1.0f), {10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -10.0f}},
        {"unrotated: up is +y", glm::mat4(1.0f), {10.0f, 1.0f, 0.0f}, {0.0f, 1.0f, -10.0f}},
        {"unrotated: right is +z", glm::mat4(1.0f), {10.0f, 0.0f, 1.0f}, {1.0f, 0.0f, -10.0f}},
        {"turned to -z, at z = 5: ahead", atFive * rotationY(90.0f), {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -5.0f}},
        {"turned to -z, at z = 5: up", atFive * rotationY(90.0f), {0.0f, 2.0f, 4.0f}, {0.0f, 2.0f, -1.0f}},
        {"rolled: up is +z",
         glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), {1.0f, 0.0f, 0.0f}),
         {3.0f, 0.0f, 1.0f},
         {0.0f, 1.0f, -3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        auto node = std::make_shared<TransformNode>("camera");
        node->localMatrix = c.nodeLocal;
        scene.root->addChild(node);
        auto camera = std::make_shared<Camera>();
        scene.cameras.push_back(std::make_shared<CameraActor>(node, camera));
        // An empty stack still counts as a current animation, and update needs one to refresh
        // cameras. A stop of 1 s puts the 0.5 s update before the end of the span.
        scene.currentAnimation = std::make_shared<AnimationStack>();
        scene.currentAnimation->stop = 1.0;

        scene.update(0.5f);

        EXPECT_TRUE(vectorsNear(glm::vec3(camera->viewMatrix * glm::vec4(c.worldPoint, 1.0f)), c.expectedEyePoint));
        // The node hangs directly under the root, so the camera's position is just the translation
        // column of its local matrix.
        EXPECT_TRUE(vectorsNear(camera->position, glm::vec3(c.nodeLocal[3])));
        EXPECT_FALSE(camera->viewDirty);
        EXPECT_FALSE(camera->projDirty);
    }
}

// Append takes the source's meshes, cameras, lights and animations as the same pointers, after the
// target's own. It takes neither the bones nor the node tree. Each mesh actor is rebuilt new on
// the same mesh, effect and node, with default flags and name.
TEST(SceneAppend, SharesActorsMeshesAndAnimationsAndMakesFreshMeshActors)
{
    auto source = std::make_shared<Scene>();
    auto node = std::make_shared<TransformNode>("box");
    source->root->addChild(node);
    auto firstMesh = std::make_shared<Mesh>();
    auto secondMesh = std::make_shared<Mesh>();
    source->meshes = {firstMesh, secondMesh};
    for (const auto& mesh : source->meshes) {
        auto actor = source->addMeshActor(mesh, nullptr, node);
        // Both flags are cleared so that the true values seen on the appended actors prove they
        // were made fresh rather than copied.
        actor->castShadows = false;
        actor->auxFlag = false;
    }
    source->cameras.push_back(std::make_shared<CameraActor>(node, std::make_shared<Camera>()));
    source->lights.push_back(std::make_shared<LightActor>(node, std::make_shared<PointLight>()));
    source->animations.push_back(std::make_shared<AnimationStack>());
    source->bones.push_back(std::make_shared<Bone>());

    Scene target;
    auto ownMesh = std::make_shared<Mesh>();
    target.meshes.push_back(ownMesh);
    // The target's own actor sits at index 0, so the appended ones are expected at indices 1 and
    // 2.
    target.addMeshActor(ownMesh, nullptr, target.root);
    target.animations.push_back(std::make_shared<AnimationStack>());
    const auto ownAnimation = target.animations.front();

    target.append(source);

    EXPECT_EQ(target.meshes, (std::vector{ownMesh, firstMesh, secondMesh}));
    EXPECT_EQ(target.cameras, source->cameras);
    EXPECT_EQ(target.lights, source->lights);
    EXPECT_EQ(target.animations, (std::vector{ownAnimation, source->animations.front()}));
    EXPECT_TRUE(target.bones.empty());
    EXPECT_TRUE(target.root->children.empty());
    // The node stays under the source root and is not moved into the target tree.
    EXPECT_EQ(node->parent.lock(), source->root);
    ASSERT_EQ(target.meshActors.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& copy = target.meshActors[i + 1];
        const auto& original = source->meshActors[i];
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->mesh, original->mesh);
        EXPECT_EQ(copy->effect, original->effect);
        EXPECT_EQ(copy->node, node);
        EXPECT_TRUE(copy->castShadows);
        EXPECT_TRUE(copy->auxFlag);
        EXPECT_EQ(copy->name, "UnnamedActor");
    }
}

// What a scene did to a mesh shared through the registry reached every other
// scene: a new material colour recoloured them, a new parent moved them. A
// copy takes such changes alone, and its animation moves its own nodes.
TEST_F(SceneUpdate, ACopyChangesAloneAndAnimatesItsOwnNodes)
{
    // A copy must get its own material and a new node tree. The GPU geometry and the light objects
    // stay shared, and the camera and animation are cloned, with the animation retargeted to the
    // copied nodes.
    auto mesh = std::make_shared<Mesh>();
    mesh->material = std::make_shared<Material>("paint");
    mesh->material->diffuse = glm::vec3(0.2f, 0.4f, 0.6f);
    scene.meshes.push_back(mesh);
    // Unlike append, a copy keeps the actor's flags, and this false value is checked below.
    scene.addMeshActor(mesh, nullptr, arm)->castShadows = false;
    scene.lights.push_back(std::make_shared<LightActor>(spinner, std::make_shared<PointLight>()));

    const std::shared_ptr<Scene> copy = scene.copy();
    ASSERT_EQ(copy->meshActors.size(), 1u);
    const auto& actor = copy->meshActors.front();
    actor->mesh->material->diffuse = glm::vec3(1.0f, 0.0f, 0.0f);
    auto elsewhere = std::make_shared<TransformNode>("elsewhere");
    // Parenting the copy's root must not give the original root a parent.
    elsewhere->addChild(copy->root);

    EXPECT_EQ(mesh->material->diffuse, glm::vec3(0.2f, 0.4f, 0.6f)) << "the original keeps its colour";
    EXPECT_TRUE(scene.root->parent.expired()) << "the original root keeps no parent";
    EXPECT_EQ(actor->mesh->geometry, mesh->geometry) << "the GPU data is shared";
    EXPECT_EQ(copy->meshes, std::vector{actor->mesh});
    EXPECT_FALSE(actor->castShadows);
    ASSERT_EQ(copy->root->children.size(), 1u);
    const auto copiedSpinner = copy->root->children.front();
    ASSERT_EQ(copiedSpinner->children.size(), 1u);
    const auto copiedArm = copiedSpinner->children.front();
    EXPECT_EQ(copiedArm->name, "arm");
    EXPECT_NE(copiedArm, arm);
    EXPECT_EQ(actor->node, copiedArm);
    EXPECT_EQ(copy->lights.front()->node, copiedSpinner);
    EXPECT_EQ(copy->lights.front()->light, scene.lights.front()->light);
    ASSERT_EQ(copy->cameras.size(), 1u);
    EXPECT_NE(copy->cameras.front()->camera, camera);
    ASSERT_EQ(copy->currentAnimation, copy->animations.front());
    EXPECT_NE(copy->currentAnimation, stack);

    // 3 s is exactly the stop time, which is included, so the copied spinner turns to 90 degrees.
    copy->update(3.0f);
    EXPECT_EQ(arm->worldMatrix, stale) << "the copy's animation moves only the copy's nodes";
    EXPECT_EQ(camera->viewMatrix, stale);
    // The arm's local matrix is the same in both trees, so the copied arm's world matrix must be
    // the 90-degree turn applied to it.
    EXPECT_TRUE(matricesNear(copiedArm->worldMatrix, rotationY(90.0f) * arm->localMatrix))
        << "the copied spinner turned";
}

TEST(SceneConstruction, StartsEmptyWithARootNode)
{
    const Scene scene;
    EXPECT_EQ(scene.root->name, "RootNode");
    EXPECT_EQ(scene.currentAnimation, nullptr);
    EXPECT_TRUE(scene.meshActors.empty());
}

} // namespace
