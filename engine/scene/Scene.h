// A scene: the node tree under `root`, the mesh, camera and light actors on
// it, the meshes they draw and the key-framed animation that moves the nodes.
// The FBX import returns one; scenes also build their own. `update` samples
// the current animation at the scene's own time, refreshes world matrices
// and places the imported cameras.
//
// Animation stacks and bones are shared (by shared pointer) between the scene
// that imported them and every scene that took them over with `append`.
#pragma once

#include "engine/scene/Actor.h"
#include "engine/scene/Animation.h"
#include "engine/scene/TransformNode.h"

#include <memory>
#include <vector>

namespace nolvar {

class Effect;
class Mesh;

class Scene {
public:
    std::vector<std::shared_ptr<Mesh>> meshes;            // in creation order
    std::vector<std::shared_ptr<LightActor>> lights;      // in import order
    std::vector<std::shared_ptr<MeshActor>> meshActors;   // in import order; the renderer draws these
    std::vector<std::shared_ptr<CameraActor>> cameras;    // in import order; scenes use the first
    std::shared_ptr<TransformNode> root = std::make_shared<TransformNode>("RootNode");
    std::vector<std::shared_ptr<Bone>> bones;                // skeleton limbs of the import
    std::vector<std::shared_ptr<AnimationStack>> animations; // one per file stack, in file order
    std::shared_ptr<AnimationStack> currentAnimation;        // sampled by update; may be empty

    // Creates MeshActor(node, mesh, effect) and appends it to meshActors.
    std::shared_ptr<MeshActor> addMeshActor(std::shared_ptr<Mesh> mesh, std::shared_ptr<Effect> effect,
                                            std::shared_ptr<TransformNode> node);

    // Takes over other's cameras, lights and meshes (the same objects), new
    // mesh actors with default flags over other's nodes, meshes and effects,
    // and other's animations. other's root and bones stay there: the caller
    // refreshes other's world matrices itself.
    void append(const std::shared_ptr<Scene>& other);

    // `time` in seconds of the scene's clock. Outside the current animation's
    // [start, stop], or without one, does nothing at all. Otherwise rebuilds
    // the local matrix of every node with keys as T · Rz · Ry · Rx · S,
    // refreshes the world matrices from root and points every camera down
    // its node's +X axis with +Y up.
    void update(float time);

    // A copy its holder may change without touching this scene: its own
    // node tree (same names and matrices), mesh actors, meshes (as plain
    // `Mesh`es, which is what an import holds) with their own materials,
    // cameras, bones and animation stacks over the new nodes.
    // What stays shared is read-only or set by its owner alone: the meshes'
    // geometry (GPU buffers), the actors' effects and the lights (an
    // imported light belongs to the one scene that draws its file).
    std::shared_ptr<Scene> copy() const;

private:
    void animateNodes(const AnimationStack& stack, float time);
    void placeCameras();
};

// T · Rz · Ry · Rx · S of the channels sampled at `time`; channels without
// keys give translation 0, rotation 0 and scaling 1.
glm::mat4 sampleLocalMatrix(const NodeChannels& channels, float time);

// The view of a camera node: eye at W·(0,0,0,1), looking along W·(1,0,0,0)
// with up W·(0,1,0,0).
glm::mat4 cameraNodeView(const glm::mat4& nodeWorld);

} // namespace nolvar
