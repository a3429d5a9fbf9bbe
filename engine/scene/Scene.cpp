// Scene assembly (actors, append) and the per-frame animation update.
#include "engine/scene/Scene.h"

#include "engine/scene/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace nolvar {
namespace {

// True when at least one of the node's channels holds a key; animateNodes skips nodes where every
// channel is empty, so those keep the local matrix they already had instead of being rebuilt from
// fallbacks.
bool hasAnyKey(const NodeChannels& channels)
{
    return std::any_of(channels.begin(), channels.end(),
                       [](const AnimationChannel& channel) { return !channel.keys.empty(); });
}

// An empty channel gives the fallback without calling sample, so a node may be keyed on some axes
// only.
float sampleOr(const AnimationChannel& channel, float time, float fallback)
{
    return channel.keys.empty() ? fallback : channel.sample(time);
}

// Reads channels first, first + 1 and first + 2, so the X, Y and Z channels of each kind must sit
// next to each other in that order.
glm::vec3 sampleVector(const NodeChannels& channels, std::size_t first, float time, float fallback)
{
    return {sampleOr(channels[first], time, fallback), sampleOr(channels[first + 1], time, fallback),
            sampleOr(channels[first + 2], time, fallback)};
}

// Both ends count as inside: with start 0 and stop 10, times 0 and 10 animate, and 10.01 does not.
bool outsideSpan(const AnimationStack& stack, float time)
{
    return time < static_cast<float>(stack.start) || time > static_cast<float>(stack.stop);
}

} // namespace

glm::mat4 sampleLocalMatrix(const NodeChannels& channels, float time)
{
    // Rotation channels hold degrees, converted below.
    const glm::vec3 translation = sampleVector(channels, TranslationX, time, 0.0f);
    const glm::vec3 rotation = sampleVector(channels, RotationX, time, 0.0f);
    // Scaling falls back to 1, not 0, so a node keyed only on rotation is not collapsed to a
    // point.
    const glm::vec3 scaling = sampleVector(channels, ScalingX, time, 1.0f);
    // Each glm call multiplies on the right, so a vertex is scaled first, then turned about X, Y
    // and Z in that order, then translated. For example, a single RotationZ key of 90 maps local
    // +X onto +Y.
    glm::mat4 local = glm::translate(glm::mat4(1.0f), translation);
    local = glm::rotate(local, glm::radians(rotation.z), glm::vec3(0.0f, 0.0f, 1.0f));
    local = glm::rotate(local, glm::radians(rotation.y), glm::vec3(0.0f, 1.0f, 0.0f));
    local = glm::rotate(local, glm::radians(rotation.x), glm::vec3(1.0f, 0.0f, 0.0f));
    return glm::scale(local, scaling);
}

glm::mat4 cameraNodeView(const glm::mat4& nodeWorld)
{
    // The fourth column of the world matrix: the node's origin in world space.
    const glm::vec3 eye(nodeWorld * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    // The node's X and Y axes are normalized so a scaled camera node still gives a unit forward
    // and up.
    const glm::vec3 forward = glm::normalize(glm::vec3(nodeWorld * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f)));
    const glm::vec3 up = glm::normalize(glm::vec3(nodeWorld * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f)));
    return glm::lookAt(eye, eye + forward, up);
}

std::shared_ptr<MeshActor> Scene::addMeshActor(std::shared_ptr<Mesh> mesh, std::shared_ptr<Effect> effect,
                                               std::shared_ptr<TransformNode> node)
{
    auto actor = std::make_shared<MeshActor>(std::move(node), std::move(mesh), std::move(effect));
    meshActors.push_back(actor);
    return actor;
}

void Scene::append(const std::shared_ptr<Scene>& other)
{
    cameras.insert(cameras.end(), other->cameras.begin(), other->cameras.end());
    lights.insert(lights.end(), other->lights.begin(), other->lights.end());
    meshes.insert(meshes.end(), other->meshes.begin(), other->meshes.end());
    // Cameras, lights and meshes are taken over as the same objects, but each mesh actor is
    // rebuilt through addMeshActor. The new actor shares the node, mesh and effect and takes the
    // constructor's default flags.
    for (const std::shared_ptr<MeshActor>& actor : other->meshActors)
        addMeshActor(actor->mesh, actor->effect, actor->node);
    animations.insert(animations.end(), other->animations.begin(), other->animations.end());
}

void Scene::update(float time)
{
    // Without a current animation, or with time outside its span, matrices and cameras stay
    // exactly as the last update left them.
    if (!currentAnimation || outsideSpan(*currentAnimation, time))
        return;
    // Locals first, because the world refresh below derives everything from them.
    animateNodes(*currentAnimation, time);
    // The root's own world matrix becomes its local; descendants multiply down from it.
    root->updateWorldMatrix();
    placeCameras();
}

void Scene::animateNodes(const AnimationStack& stack, float time)
{
    for (const auto& [node, channels] : stack.channelsByNode) {
        if (hasAnyKey(channels))
            node->localMatrix = sampleLocalMatrix(channels, time);
    }
}

void Scene::placeCameras()
{
    for (const std::shared_ptr<CameraActor>& actor : cameras) {
        Camera& camera = *actor->camera;
        // Must follow the world refresh, because it reads the node's world matrix.
        camera.setViewMatrix(cameraNodeView(actor->node->worldMatrix));
        camera.update();
    }
}

} // namespace nolvar
