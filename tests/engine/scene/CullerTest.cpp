// Frustum culling of mesh actor boxes: the clip-plane cases, instanced
// geometry, order and appending without clearing. Boxes are set directly on
// the geometry (no position buffer, so no GL is needed).
#include "engine/gpu/Mesh.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Culler.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace nolvar;

struct Placement {
    glm::vec3 center;      // world position of a unit cube (box -0.5 .. 0.5)
    int instanceCount = 1; // of the geometry's default draw call
};

std::shared_ptr<MeshActor> unitCubeActor(const Placement& placement)
{
    auto mesh = std::make_shared<Mesh>();
    mesh->geometry->boundsMin = glm::vec3(-0.5f);
    mesh->geometry->boundsMax = glm::vec3(0.5f);
    mesh->geometry->drawCall.instanceCount = placement.instanceCount;
    auto node = std::make_shared<TransformNode>("cube");
    node->worldMatrix = glm::translate(glm::mat4(1.0f), placement.center);
    return std::make_shared<MeshActor>(node, mesh, nullptr);
}

// At the origin looking down -z. Perspective: 60 degrees, aspect 1, so at
// z = -5 the left plane lies at x = -5 tan 30 = -2.887. Orthographic: the
// default -1 .. 1 square, where clip x equals eye x and w is 1 exactly.
std::shared_ptr<Camera> cameraOf(Camera::Projection projection)
{
    auto camera = std::make_shared<Camera>();
    camera->projection = projection;
    camera->update();
    return camera;
}

TEST(SimpleCuller, KeepsActorsWhoseBoxesMayBeSeen)
{
    struct Case {
        const char* what;
        Camera::Projection projection;
        std::vector<Placement> actors;
        std::vector<int> expectedVisible; // indices into actors, in order
    };
    const float leftPlaneAtFive = -5.0f * std::tan(glm::radians(30.0f));
    const Case cases[] = {
        {"empty list", Camera::Perspective, {}, {}},
        {"cube in view", Camera::Perspective, {{{0.0f, 0.0f, -5.0f}}}, {0}},
        {"cube behind the camera", Camera::Perspective, {{{0.0f, 0.0f, 50.0f}}}, {}},
        {"cube beyond the far plane", Camera::Perspective, {{{0.0f, 0.0f, -150.0f}}}, {}},
        {"cube straddling the left plane", Camera::Perspective, {{{leftPlaneAtFive, 0.0f, -5.0f}}}, {0}},
        {"cube just left of the left plane", Camera::Perspective, {{{leftPlaneAtFive - 1.2f, 0.0f, -5.0f}}}, {}},
        {"cube touching the right plane", Camera::Orthographic, {{{1.5f, 0.0f, -5.0f}}}, {0}},
        {"cube just right of the right plane", Camera::Orthographic, {{{1.501f, 0.0f, -5.0f}}}, {}},
        {"instanced cube behind the camera", Camera::Perspective, {{{0.0f, 0.0f, 50.0f}, 2}}, {0}},
        {"order kept, culled ones left out",
         Camera::Perspective,
         {{{0.0f, 0.0f, -5.0f}}, {{0.0f, 0.0f, 50.0f}}, {{1.0f, 1.0f, -8.0f}}, {{0.0f, 40.0f, -5.0f}}},
         {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshActorList actors;
        for (const Placement& placement : c.actors)
            actors.push_back(unitCubeActor(placement));
        const auto earlier = unitCubeActor({{0.0f, 0.0f, 0.0f}});
        MeshActorList visible = {earlier};

        SimpleCuller().cull(cameraOf(c.projection), actors, visible);

        MeshActorList expected = {earlier};
        for (int index : c.expectedVisible)
            expected.push_back(actors[index]);
        EXPECT_EQ(visible, expected);
    }
}

} // namespace
