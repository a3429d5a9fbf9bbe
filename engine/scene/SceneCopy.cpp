// A scene's copy that its holder may change freely: nodes, actors, meshes
// and their materials, cameras and animation stacks of its own over the
// shared, read-only geometry.
#include "engine/gpu/Mesh.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"

#include <map>

namespace nolvar {
namespace {

using NodeMap = std::map<const TransformNode*, std::shared_ptr<TransformNode>>;

// Depth first, in child order; each original is mapped to its copy so later steps can redirect
// their node pointers. Children are attached with addChild, so their parent links point at copies.
// Matrices are copied as they stand, so the copy needs no world refresh before use.
std::shared_ptr<TransformNode> copyNodeTree(const TransformNode& node, NodeMap& copies)
{
    auto copy = std::make_shared<TransformNode>(node.name);
    copy->localMatrix = node.localMatrix;
    copy->worldMatrix = node.worldMatrix;
    copies[&node] = copy;
    for (const auto& child : node.children)
        copy->addChild(copyNodeTree(*child, copies));
    return copy;
}

// The copy of `node`; a node outside the copied tree (none in an import)
// stays the original.
std::shared_ptr<TransformNode> copyOf(const NodeMap& copies, const std::shared_ptr<TransformNode>& node)
{
    // A null node finds nothing and comes back null.
    const auto found = node ? copies.find(node.get()) : copies.end();
    return found == copies.end() ? node : found->second;
}

// Copies each mesh once, however many actors draw it.
class MeshCopies {
public:
    // Null gives null. The map lookup default-inserts an empty pointer, so the first request for a
    // mesh builds its copy and later requests return that same copy. Two actors that drew one mesh
    // in the original therefore draw one mesh in the copy, and to.meshes holds that object too.
    std::shared_ptr<Mesh> of(const std::shared_ptr<Mesh>& mesh)
    {
        if (!mesh)
            return nullptr;
        std::shared_ptr<Mesh>& copy = copies[mesh.get()];
        if (!copy) {
            copy = std::make_shared<Mesh>(*mesh);
            // The material is copied on its own, so changing it on the copy leaves the original's
            // material untouched.
            if (mesh->material)
                copy->material = std::make_shared<Material>(*mesh->material);
        }
        return copy;
    }

private:
    std::map<const Mesh*, std::shared_ptr<Mesh>> copies;
};

// Only the fields every actor kind has; the callers copy the rest for each kind.
template <typename Actor>
void copyActorFields(const Actor& from, Actor& to)
{
    to.name = from.name;
    to.worldViewMatrix = from.worldViewMatrix;
    to.worldViewProjMatrix = from.worldViewProjMatrix;
}

void copyMeshes(const Scene& from, Scene& to, const NodeMap& nodes)
{
    MeshCopies meshes;
    for (const auto& mesh : from.meshes)
        to.meshes.push_back(meshes.of(mesh));
    for (const auto& actor : from.meshActors) {
        // The effect stays shared; only the node and mesh are swapped for copies.
        auto copy = std::make_shared<MeshActor>(copyOf(nodes, actor->node), meshes.of(actor->mesh), actor->effect);
        copyActorFields(*actor, *copy);
        copy->castShadows = actor->castShadows;
        copy->auxFlag = actor->auxFlag;
        to.meshActors.push_back(copy);
    }
}

void copyCamerasAndLights(const Scene& from, Scene& to, const NodeMap& nodes)
{
    for (const auto& actor : from.cameras) {
        // The camera is copied so the copy's update sets its own camera's view; an actor without a
        // camera keeps none.
        auto camera = actor->camera ? std::make_shared<Camera>(*actor->camera) : nullptr;
        auto copy = std::make_shared<CameraActor>(copyOf(nodes, actor->node), camera);
        copyActorFields(*actor, *copy);
        to.cameras.push_back(copy);
    }
    for (const auto& actor : from.lights) {
        // The light object stays shared; only the actor and its node are new.
        auto copy = std::make_shared<LightActor>(copyOf(nodes, actor->node), actor->light);
        copyActorFields(*actor, *copy);
        to.lights.push_back(copy);
    }
}

void copyAnimation(const Scene& from, Scene& to, const NodeMap& nodes)
{
    for (const auto& bone : from.bones) {
        auto copy = std::make_shared<Bone>(*bone);
        // The bone's copy starts with the original's node links; both are redirected into the new
        // tree.
        copy->node = copyOf(nodes, bone->node);
        copy->parentNode = copyOf(nodes, bone->parentNode);
        to.bones.push_back(copy);
    }
    for (const auto& stack : from.animations) {
        auto copy = std::make_shared<AnimationStack>(*stack);
        // The copied map is still keyed by the original nodes and would animate the source tree,
        // so it is rebuilt against the copies.
        copy->channelsByNode.clear();
        for (const auto& [node, channels] : stack->channelsByNode)
            copy->channelsByNode[copyOf(nodes, node)] = channels;
        to.animations.push_back(copy);
        // Matched by pointer identity, so the copy's current animation is the copied stack and not
        // the original one.
        if (stack == from.currentAnimation)
            to.currentAnimation = copy;
    }
}

} // namespace

std::shared_ptr<Scene> Scene::copy() const
{
    auto out = std::make_shared<Scene>();
    NodeMap nodes;
    // The node tree comes first, because each later step looks its nodes up in the map this fills.
    out->root = copyNodeTree(*root, nodes);
    copyMeshes(*this, *out, nodes);
    copyCamerasAndLights(*this, *out, nodes);
    copyAnimation(*this, *out, nodes);
    return out;
}

} // namespace nolvar
