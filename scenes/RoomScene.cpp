// The room scene: the scene graph built from the room and cube files, the
// lamp pulsing with the kick, the forward-rendered frame with the particle figure on
// top and the bloom chain.
#include "scenes/RoomScene.h"

#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "engine/gpu/Uniform.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Effect.h"
#include "engine/scene/ForwardRenderer.h"
#include "engine/scene/Light.h"
#include "engine/scene/Scene.h"
#include "post/PostProcess.h"
#include "scenes/ParticleSystem.h"
#include "scenes/Random.h"
#include "show/ShowState.h"
#include "timeline/DemoResources.h"
#include "timeline/Sequence.h"
#include "timeline/SyncTracks.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <algorithm>

namespace {

constexpr std::uint32_t randomSeed = 43456;
constexpr float seekStep = 0.1f; // seconds per particle step when a seek replays the windows

// The lamp over the figure: warm, pulsing on the kicks (track "room.lamp"
// in -1..1) between lampIntensityBase -/+ lampPulseRange.
constexpr float lampHeight = 5.0f;              // world units above the figure's feet
const glm::vec3 lampColor(0.65f, 0.46f, 0.36f); // linear RGB
constexpr float lampReach = 10.0f;              // world units: the light's decay distance
constexpr float lampStartIntensity = 40.0f;     // until the first frame sets it from the track
constexpr float lampIntensityBase = 30.0f;
constexpr float lampPulseRange = 10.0f;

// The figure's particles move during these windows of the scene's clock.
constexpr float firstMoveFrom = 14.0f;  // seconds
constexpr float firstMoveTo = 16.0f;    // seconds
constexpr float movesAgainFrom = 18.0f; // seconds, to the end
const glm::vec3 particleBoxMin(-8.0f, 0.0f, -8.0f); // world units: the figure's particle field
const glm::vec3 particleBoxMax(8.0f, 16.0f, 8.0f);
const glm::vec4 particleColor(0.8f, 0.8f, 0.8f, 1.0f);
constexpr float particleSize = 0.05f; // world units

// The surroundings: the cube, scaled up and lifted, seen through the windows.
constexpr float surroundingsScale = 20.0f;
const glm::vec3 surroundingsOffset(0.0f, 1.0f, 0.0f); // in the cube's units, before the scale

constexpr float cameraFov = 60.0f; // degrees, vertical
constexpr float cameraNear = 0.1f; // world units
constexpr float cameraFar = 80.0f; // world units
constexpr float bloomStrength = 3.0f;

// The lamp hangs above the figure's feet, warm.
std::shared_ptr<nolvar::LightActor> makeLamp(nolvar::Scene& scene, std::shared_ptr<nolvar::PointLight>& lamp)
{
    auto node = std::make_shared<nolvar::TransformNode>("");
    node->localMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, lampHeight, 0.0f));
    lamp = std::make_shared<nolvar::PointLight>();
    lamp->color = lampColor;
    lamp->intensity = lampStartIntensity;
    lamp->decay = lampReach;
    auto actor = std::make_shared<nolvar::LightActor>(node, lamp);
    scene.lights.push_back(actor);
    scene.root->addChild(node);
    return actor;
}

// The surroundings' effect: the "noise" program, depth tested, the noise
// texture as "noiseSampler" (an empty texture, which samples as black, when
// it did not load) and "time" fixed at 0. Empty without a linked program.
std::shared_ptr<nolvar::Effect> makeNoiseEffect(const DemoResources& resources)
{
    std::shared_ptr<nolvar::Program> program = resources.getProgram("noise");
    if (!program || !program->linked)
        return nullptr;
    std::shared_ptr<nolvar::Texture> noise = resources.getTexture("noise");
    auto effect = std::make_shared<nolvar::Effect>(program);
    effect->state.depthTest = true;
    effect->setTexture("noiseSampler", noise ? noise : std::make_shared<nolvar::Texture>(GL_TEXTURE_2D));
    effect->addUniform(std::make_shared<nolvar::Uniform1<float>>("time"));
    return effect;
}

} // namespace

RoomScene::RoomScene() = default;
RoomScene::~RoomScene() = default;

float RoomScene::lampIntensity(float pulse)
{
    return lampIntensityBase + lampPulseRange * std::clamp(pulse, -1.0f, 1.0f);
}

bool RoomScene::particlesMoveAt(float t)
{
    return (t > firstMoveFrom && t < firstMoveTo) || t > movesAgainFrom;
}

bool RoomScene::init()
{
    DemoRandom::seed(randomSeed);
    const ShowState& show = *ShowState::instance;
    const Viewport viewport = show.getViewport();
    buildRoom(*show.resources);
    setUpCameras(viewport);
    roomScene->lights.clear();
    lightActor = makeLamp(*roomScene, lamp);
    roomScene->root->updateWorldMatrix();
    makeTargets(viewport);
    renderer = show.getRenderer();
    postProcess = std::make_unique<PostProcess>(viewport);
    postProcess->addBloom(true, bloomStrength, colorTarget, nullptr);

    if (!roomScene->animations.empty()) {
        roomScene->currentAnimation = roomScene->animations.front();
        roomScene->update(static_cast<float>(roomScene->currentAnimation->start));
    }

    humanoidParticles =
        std::make_unique<MyParticleSystem>(particleBoxMin, particleBoxMax);
    humanoidParticles->init();
    return true;
}

// The hexagonal room, and around it the cube scaled up with the noise
// effect: the surroundings seen through the windows.
void RoomScene::buildRoom(const DemoResources& resources)
{
    roomScene = std::make_shared<nolvar::Scene>();
    if (std::shared_ptr<nolvar::Scene> hexaroom = resources.getMesh("hexaroom")) {
        roomScene->append(hexaroom);
        roomScene->root->addChild(hexaroom->root);
    }
    noiseEffect = makeNoiseEffect(resources);
    std::shared_ptr<nolvar::Scene> cube = resources.copyMesh("cube"); // its root is hung in this room
    if (!cube || !noiseEffect)
        return;
    for (const auto& actor : cube->meshActors)
        roomScene->addMeshActor(actor->mesh, noiseEffect, actor->node);
    auto surroundings = std::make_shared<nolvar::TransformNode>("");
    surroundings->localMatrix =
        glm::translate(glm::scale(glm::mat4(1.0f), glm::vec3(surroundingsScale)), surroundingsOffset);
    surroundings->addChild(cube->root);
    roomScene->root->addChild(surroundings);
}

void RoomScene::setUpCameras(const Viewport& viewport)
{
    for (const auto& cameraActor : roomScene->cameras)
        cameraActor->camera->setPerspective(cameraFov, pictureAspect, cameraNear, cameraFar, {0, 0, viewport.width, viewport.height});
}

// The picture's colour and depth targets at the viewport's size.
void RoomScene::makeTargets(const Viewport& viewport)
{
    const nolvar::SceneTarget target = nolvar::makeSceneTarget(viewport.width, viewport.height);
    colorTarget = target.color;
    targetFrameBuffer = target.frameBuffer;
}

void RoomScene::seek(float sceneTime)
{
    IScene::seek(sceneTime);
    humanoidParticles->reset();
    for (int step = 1; step * seekStep < sceneTime; ++step) {
        const float t = step * seekStep;
        if (particlesMoveAt(t))
            humanoidParticles->update(seekStep, t);
    }
}

void RoomScene::render(const TexturePtr& output, Sequence* sequence)
{
    const ShowState& show = *ShowState::instance;
    lamp->intensity = lampIntensity(show.sync->getValue("room.lamp"));

    if (!roomScene->animations.empty()) {
        roomScene->currentAnimation = roomScene->animations.front();
        const nolvar::AnimationStack& stack = *roomScene->currentAnimation;
        const float progress = sequence->localTime / sequence->duration;
        roomScene->update(static_cast<float>(stack.start + progress * (stack.stop - stack.start)));
    }

    targetFrameBuffer->bind();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    targetFrameBuffer->unbind();

    if (!roomScene->cameras.empty()) {
        const std::shared_ptr<nolvar::Camera>& camera = roomScene->cameras.front()->camera;
        if (renderer) {
            renderer->scene = roomScene;
            renderer->render(camera, targetFrameBuffer);
        }
        humanoidParticles->color = particleColor;
        humanoidParticles->size = particleSize;
        if (particlesMoveAt(time))
            humanoidParticles->update(show.frameDelta, sequence->localTime);
        humanoidParticles->render(camera, targetFrameBuffer);
    }

    postProcess->runInto(output);
}
