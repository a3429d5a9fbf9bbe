// The room (room1, 16-40 s): the imported hexagonal room filmed by its own
// animated camera through the forward renderer, lit by one warm point lamp
// whose intensity follows the track "room.lamp" (a pulse on every kick); the meshes of "cube",
// scaled twenty times and drawn with the "noise" program, surround it; a
// figure of 500000 particles (MyParticleSystem on "humanoid") stands in
// the middle and comes apart in two windows of the scene's clock; a bloom
// chain writes the sequence's output.
//
// The camera stack is played once over the sequence whatever its own length
// (the sequence's local time over its duration); the particles' feedback
// step runs only while 14 < time < 16 or time > 18 and is handed the
// sequence's local time, so between the windows the figure stays frozen
// where it is. Everything per frame runs on the GPU except one track read
// and the scene-graph update.
//
// A seek restarts the figure from its seeded state and steps it through the
// windows up to the new clock in fixed 0.1-second steps (at most 80 steps,
// a second or two on the software renderer), so it stands, or has come
// apart, as a straight run at 10 frames a second would leave it.
//
// Missing data shows less instead of failing: without the room (or its
// camera) only the cleared target goes through the bloom; without the cube
// file or a usable "noise" program the surroundings are left out; without
// the renderer (tests) nothing is forward-rendered.
#pragma once

#include "timeline/IScene.h"

#include <memory>

namespace nolvar {
class Effect;
class ForwardRenderer;
class FrameBuffer;
class LightActor;
class PointLight;
class Scene;
class Texture;
} // namespace nolvar
class DemoResources;
class MyParticleSystem;
class PostProcess;
struct Viewport;

class RoomScene : public IScene {
public:
    RoomScene();
    ~RoomScene() override;

    // Seeds the random generator with 43456, then builds the scene graph
    // (room, surroundings, lamp), the targets, the bloom chain and the
    // particles.
    bool init() override;
    // One frame: lamp pulse, animation, clear, forward render, particles,
    // bloom into `output`.
    void render(const TexturePtr& output, Sequence* sequence) override;
    // Sets the clock and brings the particles to it (see above).
    void seek(float sceneTime) override;

    // The lamp's intensity for a "room.lamp" value `pulse`: 30 + 10 * pulse,
    // the pulse clamped to -1..1, so the lamp stays within 20..40 and a
    // missing track (0) leaves it at its middle.
    static float lampIntensity(float pulse);
    // Whether the particles move at scene time `t`: 14 < t < 16 or t > 18.
    static bool particlesMoveAt(float t);

    std::shared_ptr<nolvar::Scene> roomScene;
    std::shared_ptr<nolvar::LightActor> lightActor;
    std::shared_ptr<nolvar::PointLight> lamp;
    std::shared_ptr<nolvar::Effect> noiseEffect; // empty without a usable "noise" program
    std::shared_ptr<nolvar::ForwardRenderer> renderer;
    std::shared_ptr<nolvar::Texture> colorTarget;
    std::shared_ptr<nolvar::FrameBuffer> targetFrameBuffer;
    std::unique_ptr<PostProcess> postProcess;
    std::unique_ptr<MyParticleSystem> humanoidParticles;

private:
    void buildRoom(const DemoResources& resources);
    void setUpCameras(const Viewport& viewport);
    void makeTargets(const Viewport& viewport);
};
