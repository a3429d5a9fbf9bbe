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
    const auto found = node ? copies.find(node.get()) : copies.end();
    return found == copies.end() ? node : found->second;
}

std::shared_ptr<Mesh> copyMesh(const Mesh& mesh)
{
    auto copy = std::make_shared<Mesh>(mesh);
    if (mesh.material)
        copy->material = std::make_shared<Material>(*mesh.material);
    return copy;
}

std::shared_ptr<AnimationStack> copyStack(const AnimationStack& stack, const NodeMap& nodes)
{
    auto copy = std::make_shared<AnimationStack>(stack);
    copy->channelsByNode.clear();
    for (const auto& [node, channels] : stack.channelsByNode)
        copy->channelsByNode[copyOf(nodes, node)] = channels;
    return copy;
}

template <typename Actor>
void copyActorFields(const Actor& from, Actor& to)
{
    to.name = from.name;
    to.worldViewMatrix = from.worldViewMatrix;
    to.worldViewProjMatrix = from.worldViewProjMatrix;
}

} // namespace

std::shared_ptr<Scene> Scene::copy() const
{
    auto out = std::make_shared<Scene>();
    NodeMap nodes;
    out->root = copyNodeTree(*root, nodes);
    std::map<const Mesh*, std::shared_ptr<Mesh>> meshCopies;
    for (const auto& mesh : meshes)
        out->meshes.push_back(meshCopies[mesh.get()] = copyMesh(*mesh));
    for (const auto& actor : meshActors) {
        const auto found = meshCopies.find(actor->mesh.get());
        auto mesh = found != meshCopies.end() ? found->second : (actor->mesh ? copyMesh(*actor->mesh) : nullptr);
        auto copy = std::make_shared<MeshActor>(copyOf(nodes, actor->node), mesh, actor->effect);
        copyActorFields(*actor, *copy);
        copy->castShadows = actor->castShadows;
        copy->auxFlag = actor->auxFlag;
        out->meshActors.push_back(copy);
    }
    for (const auto& actor : cameras) {
        auto camera = actor->camera ? std::make_shared<Camera>(*actor->camera) : nullptr;
        auto copy = std::make_shared<CameraActor>(copyOf(nodes, actor->node), camera);
        copyActorFields(*actor, *copy);
        out->cameras.push_back(copy);
    }
    for (const auto& actor : lights) {
        auto copy = std::make_shared<LightActor>(copyOf(nodes, actor->node), actor->light);
        copyActorFields(*actor, *copy);
        out->lights.push_back(copy);
    }
    for (const auto& bone : bones) {
        auto copy = std::make_shared<Bone>(*bone);
        copy->node = copyOf(nodes, bone->node);
        copy->parentNode = copyOf(nodes, bone->parentNode);
        out->bones.push_back(copy);
    }
    for (const auto& stack : animations) {
        out->animations.push_back(copyStack(*stack, nodes));
        if (stack == currentAnimation)
            out->currentAnimation = out->animations.back();
    }
    return out;
}

} // namespace nolvar
