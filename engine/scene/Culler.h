// Reduces a list of mesh actors to those whose bounding boxes may be seen
// from a camera. The renderer culls once per frame for the viewing camera
// and once per shadow-casting light for its shadow camera.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace nolvar {

class Camera;
class MeshActor;

using MeshActorList = std::vector<std::shared_ptr<MeshActor>>;

class Culler {
public:
    virtual ~Culler() = default;

    // Appends to `visible` (without clearing it) every actor of `actors` that
    // passes, in order.
    virtual void cull(const std::shared_ptr<Camera>& camera, const MeshActorList& actors, MeshActorList& visible) = 0;
};

// Tests each actor's model-space box, transformed to clip space, against the
// six clip planes: the actor is dropped only when all eight corners lie
// beyond the same plane (a corner on a plane counts as inside). Instanced
// geometry is always kept, since one box does not cover its instances.
class SimpleCuller : public Culler {
public:
    void cull(const std::shared_ptr<Camera>& camera, const MeshActorList& actors, MeshActorList& visible) override;
};

// Whether a model-space box transformed by `modelViewProj` may be visible.
bool boxMayBeVisible(const glm::mat4& modelViewProj, const glm::vec3& boxMin, const glm::vec3& boxMax);

} // namespace nolvar
