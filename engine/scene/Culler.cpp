// Clip-space box tests of mesh actors against the camera frustum.
#include "engine/scene/Culler.h"

#include "engine/gpu/Mesh.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Camera.h"

#include <array>

namespace nolvar {
namespace {

// Brings the box up to date with the position buffer's contents.
void refreshBounds(Geometry& geometry)
{
    if (geometry.positionBuffer && geometry.positionBuffer->serial != geometry.boundsSerial)
        geometry.updateBounds();
}

} // namespace

bool boxMayBeVisible(const glm::mat4& modelViewProj, const glm::vec3& boxMin, const glm::vec3& boxMax)
{
    // One flag per clip plane: some corner lies on its inner side.
    std::array<bool, 6> inside{};
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec4 point(corner & 1 ? boxMax.x : boxMin.x, corner & 2 ? boxMax.y : boxMin.y,
                              corner & 4 ? boxMax.z : boxMin.z, 1.0f);
        const glm::vec4 clip = modelViewProj * point;
        inside[0] = inside[0] || clip.x >= -clip.w;
        inside[1] = inside[1] || clip.x <= clip.w;
        inside[2] = inside[2] || clip.y >= -clip.w;
        inside[3] = inside[3] || clip.y <= clip.w;
        inside[4] = inside[4] || clip.z >= -clip.w;
        inside[5] = inside[5] || clip.z <= clip.w;
    }
    return inside[0] && inside[1] && inside[2] && inside[3] && inside[4] && inside[5];
}

void SimpleCuller::cull(const std::shared_ptr<Camera>& camera, const MeshActorList& actors, MeshActorList& visible)
{
    const glm::mat4 viewProj = camera->projMatrix * camera->viewMatrix;
    for (const std::shared_ptr<MeshActor>& actor : actors) {
        Geometry& geometry = *actor->mesh->geometry;
        if (geometry.drawCall.instanceCount > 1) {
            visible.push_back(actor);
            continue;
        }
        refreshBounds(geometry);
        if (boxMayBeVisible(viewProj * actor->node->worldMatrix, geometry.boundsMin, geometry.boundsMax))
            visible.push_back(actor);
    }
}

} // namespace nolvar
