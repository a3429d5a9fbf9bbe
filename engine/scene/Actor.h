// Actors hang things on the scene graph: a drawable mesh with its effect, a
// camera or a light, each at a `TransformNode` (nodes may be shared by
// several actors). `updateMatrices` caches the actor's transforms for the
// current camera.
#pragma once

#include "engine/scene/TransformNode.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <string>

namespace nolvar {

class Camera;
class Effect;
class Light;
class Mesh;

class Actor {
public:
    std::shared_ptr<TransformNode> node;
    glm::mat4 worldViewMatrix{1.0f};     // view · node world, after updateMatrices
    glm::mat4 worldViewProjMatrix{1.0f}; // projection · worldViewMatrix
    std::string name = "UnnamedActor";

    explicit Actor(std::shared_ptr<TransformNode> node) : node(std::move(node)) {}
    virtual ~Actor() = default;

    const std::shared_ptr<TransformNode>& getNode() const { return node; }

    void updateMatrices(const glm::mat4& view, const glm::mat4& proj);
};

class MeshActor : public Actor {
public:
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Effect> effect; // empty: the renderer chooses the shaders
    bool castShadows = true;        // drawn into shadow maps
    bool auxFlag = true;            // selects the actor in the renderer's filtered passes

    MeshActor(std::shared_ptr<TransformNode> node, std::shared_ptr<Mesh> mesh, std::shared_ptr<Effect> effect)
        : Actor(std::move(node)), mesh(std::move(mesh)), effect(std::move(effect))
    {
    }

    const std::shared_ptr<Mesh>& getMesh() const { return mesh; }
    const std::shared_ptr<Effect>& getEffect() const { return effect; }

    // Draws the actor by itself, outside the renderer: binds the effect, sets
    // the five matrix uniforms, binds the material's textures to units 0, 1,
    // ... in name order, draws the mesh and unbinds the effect. Needs an
    // effect.
    void draw(const glm::mat4& view, const glm::mat4& proj);
};

class CameraActor : public Actor {
public:
    std::shared_ptr<Camera> camera;

    CameraActor(std::shared_ptr<TransformNode> node, std::shared_ptr<Camera> camera)
        : Actor(std::move(node)), camera(std::move(camera))
    {
    }

    const std::shared_ptr<Camera>& getCamera() const { return camera; }
};

class LightActor : public Actor {
public:
    std::shared_ptr<Light> light;

    LightActor(std::shared_ptr<TransformNode> node, std::shared_ptr<Light> light)
        : Actor(std::move(node)), light(std::move(light))
    {
    }

    const std::shared_ptr<Light>& getLight() const { return light; }
};

} // namespace nolvar
