// The greetings scene: particle clouds on the text model's nodes, the noise
// cube around them, two growing tubes lit from the camera, and the bloom.
#include "scenes/ParticleScene.h"

#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Material.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/RenderBuffer.h"
#include "engine/gpu/Texture.h"
#include "engine/gpu/Uniform.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Effect.h"
#include "engine/scene/ForwardRenderer.h"
#include "engine/scene/Light.h"
#include "engine/scene/Scene.h"
#include "post/PostProcess.h"
#include "scenes/CurveMesh.h"
#include "scenes/ParticleMesh.h"
#include "scenes/Random.h"
#include "show/ShowState.h"
#include "timeline/DemoResources.h"
#include "timeline/Sequence.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <span>

namespace {

constexpr int segmentsPerSpiral = 16;

// Two spirals of radius about 1 around the vertical axis, rising from 0 to
// 22; the second starts at (−1, 0, 0), its joints the first's mirrored
// through the axis (x and z negated), its inner control points its own.
const float spiral0[segmentsPerSpiral][4][3] = {
    {{1, 0, 0}, {1.0442f, 0, 0}, {1.0781f, 0.0859f, -0.0421f}, {1.0986f, 0.2471f, -0.1239f}},
    {{1.0986f, 0.2471f, -0.1239f}, {1.1127f, 0.4082f, -0.2089f}, {1.1015f, 0.6445f, -0.3323f}, {1.0564f, 0.9453f, -0.4841f}},
    {{1.0564f, 0.9453f, -0.4841f}, {0.9902f, 1.2461f, -0.6297f}, {0.8759f, 1.6113f, -0.7877f}, {0.7103f, 2.0303f, -0.9384f}},
    {{0.7103f, 2.0303f, -0.9384f}, {0.5194f, 2.4492f, -1.0548f}, {0.2809f, 2.9219f, -1.1347f}, {0.0096f, 3.4375f, -1.1576f}},
    {{0.0096f, 3.4375f, -1.1576f}, {-0.257f, 3.9531f, -1.1173f}, {-0.5221f, 4.5117f, -1.003f}, {-0.7567f, 5.1025f, -0.8147f}},
    {{-0.7567f, 5.1025f, -0.8147f}, {-0.9297f, 5.6934f, -0.5748f}, {-1.0321f, 6.3164f, -0.2862f}, {-1.0468f, 6.9609f, 0.0235f}},
    {{-1.0468f, 6.9609f, 0.0235f}, {-0.9726f, 7.6055f, 0.3174f}, {-0.8127f, 8.2715f, 0.5779f}, {-0.5836f, 8.9482f, 0.7756f}},
    {{-0.5836f, 8.9482f, 0.7756f}, {-0.3125f, 9.625f, 0.8909f}, {-0.0228f, 10.3125f, 0.9166f}, {0.2525f, 11, 0.8536f}},
    {{0.2525f, 11, 0.8536f}, {0.4876f, 11.6875f, 0.7126f}, {0.6625f, 12.375f, 0.5122f}, {0.7637f, 13.0518f, 0.2792f}},
    {{0.7637f, 13.0518f, 0.2792f}, {0.7881f, 13.7285f, 0.0339f}, {0.7407f, 14.3945f, -0.1969f}, {0.6358f, 15.0391f, -0.3922f}},
    {{0.6358f, 15.0391f, -0.3922f}, {0.4825f, 15.6836f, -0.5446f}, {0.3042f, 16.3066f, -0.643f}, {0.1206f, 16.8975f, -0.6888f}},
    {{0.1206f, 16.8975f, -0.6888f}, {-0.0654f, 17.4883f, -0.6842f}, {-0.2325f, 18.0469f, -0.6386f}, {-0.3733f, 18.5625f, -0.5654f}},
    {{-0.3733f, 18.5625f, -0.5654f}, {-0.4929f, 19.0781f, -0.4619f}, {-0.583f, 19.5508f, -0.3479f}, {-0.648f, 19.9697f, -0.2348f}},
    {{-0.648f, 19.9697f, -0.2348f}, {-0.6909f, 20.3887f, -0.1095f}, {-0.7167f, 20.7539f, 0.0063f}, {-0.7341f, 21.0547f, 0.1076f}},
    {{-0.7341f, 21.0547f, 0.1076f}, {-0.7367f, 21.3555f, 0.2137f}, {-0.7404f, 21.5918f, 0.3041f}, {-0.7543f, 21.7529f, 0.3764f}},
    {{-0.7543f, 21.7529f, 0.3764f}, {-0.7613f, 21.9141f, 0.4524f}, {-0.7866f, 22, 0.51f}, {-0.8391f, 22, 0.544f}},
};
const float spiral1[segmentsPerSpiral][4][3] = {
    {{-1, 0, 0}, {-1.0442f, 0, 0}, {-1.0781f, 0.0859f, 0.0421f}, {-1.0986f, 0.2471f, 0.1239f}},
    {{-1.0986f, 0.2471f, 0.1239f}, {-1.1191f, 0.409f, 0.206f}, {-1.1015f, 0.6445f, 0.3323f}, {-1.0564f, 0.9453f, 0.4841f}},
    {{-1.0564f, 0.9453f, 0.4841f}, {-1.0111f, 1.2467f, 0.6362f}, {-0.8759f, 1.6113f, 0.7877f}, {-0.7103f, 2.0303f, 0.9384f}},
    {{-0.7103f, 2.0303f, 0.9384f}, {-0.5447f, 2.4491f, 1.089f}, {-0.2809f, 2.9219f, 1.1347f}, {-0.0096f, 3.4375f, 1.1576f}},
    {{-0.0096f, 3.4375f, 1.1576f}, {0.2611f, 3.952f, 1.1806f}, {0.5221f, 4.5117f, 1.003f}, {0.7567f, 5.1025f, 0.8147f}},
    {{0.7567f, 5.1025f, 0.8147f}, {0.9905f, 5.6913f, 0.627f}, {1.0321f, 6.3164f, 0.2862f}, {1.0468f, 6.9609f, -0.0235f}},
    {{1.0468f, 6.9609f, -0.0235f}, {1.0615f, 7.6028f, -0.3319f}, {0.8127f, 8.2715f, -0.5779f}, {0.5836f, 8.9482f, -0.7756f}},
    {{0.5836f, 8.9482f, -0.7756f}, {0.3555f, 9.622f, -0.9725f}, {0.0228f, 10.3125f, -0.9166f}, {-0.2525f, 11, -0.8536f}},
    {{-0.2525f, 11, -0.8536f}, {-0.5267f, 11.6846f, -0.7909f}, {-0.6625f, 12.375f, -0.5122f}, {-0.7637f, 13.0518f, -0.2792f}},
    {{-0.7637f, 13.0518f, -0.2792f}, {-0.8645f, 13.7261f, -0.0471f}, {-0.7407f, 14.3945f, 0.1969f}, {-0.6358f, 15.0391f, 0.3922f}},
    {{-0.6358f, 15.0391f, 0.3922f}, {-0.5311f, 15.6819f, 0.587f}, {-0.3042f, 16.3066f, 0.643f}, {-0.1206f, 16.8975f, 0.6888f}},
    {{-0.1206f, 16.8975f, 0.6888f}, {0.0627f, 17.4874f, 0.7346f}, {0.2325f, 18.0469f, 0.6386f}, {0.3733f, 18.5625f, 0.5654f}},
    {{0.3733f, 18.5625f, 0.5654f}, {0.5141f, 19.078f, 0.4923f}, {0.583f, 19.5508f, 0.3479f}, {0.648f, 19.9697f, 0.2348f}},
    {{0.648f, 19.9697f, 0.2348f}, {0.7131f, 20.3892f, 0.1215f}, {0.7167f, 20.7539f, -0.0063f}, {0.7341f, 21.0547f, -0.1076f}},
    {{0.7341f, 21.0547f, -0.1076f}, {0.7515f, 21.3565f, -0.2092f}, {0.7404f, 21.5918f, -0.3041f}, {0.7543f, 21.7529f, -0.3764f}},
    {{0.7543f, 21.7529f, -0.3764f}, {0.7682f, 21.915f, -0.4493f}, {0.7866f, 22, -0.51f}, {0.8391f, 22, -0.544f}},
};

// Diffuse colours of the warm and the cool tube (linear RGB).
const glm::vec3 tubeColors[ParticleScene::tubeCount] = {{0.8f, 0.664f, 0.58f}, {0.61f, 0.638f, 0.8f}};

// How far (seconds) a tube clock may drift from the sequence time before it
// catches up or waits, and its paces then (seconds per second).
constexpr float clockWindow = 3.0f;
constexpr float catchUpPace = 1.2f;
constexpr float waitingPace = 0.1f;
constexpr float slowestPace = 0.001f;
constexpr float paceRange = 2.999f; // fastest pace − slowest pace

// Particle steps of a seek, seconds. Every particle is born again within
// 1 / 0.22 s of its life (the slowest pace of the feedback step), so only
// the last `seekSettling` seconds before the new time shape the clouds.
constexpr float seekStep = 0.2f;
constexpr float seekSettling = 4.6f;

BezierPath pathOf(const float (&table)[segmentsPerSpiral][4][3])
{
    BezierPath path;
    for (const auto& segment : table) {
        CubicSegment cubic;
        for (int i = 0; i < 4; ++i)
            cubic.points[i] = glm::vec3(segment[i][0], segment[i][1], segment[i][2]);
        path.segments.push_back(cubic);
    }
    return path;
}

// A value that runs straight through the points (x_i, y_i) (x ascending,
// at least two) and on beyond the first and last with their end slopes.
float piecewiseLinear(std::span<const float> xs, std::span<const float> ys, float x)
{
    std::size_t i = 1;
    while (i + 1 < xs.size() && x > xs[i])
        ++i;
    const float t = (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
    return ys[i - 1] + t * (ys[i] - ys[i - 1]);
}

void reportMissing(const char* kind, const char* name, const char* consequence)
{
    std::cerr << "ParticleScene::init: " << kind << " '" << name << "' is missing; " << consequence << std::endl;
}

} // namespace

ParticleScene::ParticleScene() = default;
ParticleScene::~ParticleScene() = default;

const BezierPath& ParticleScene::spiralPath(int k)
{
    static const BezierPath paths[tubeCount] = {pathOf(spiral0), pathOf(spiral1)};
    return paths[k];
}

BezierPath ParticleScene::braidPath(int k, std::vector<NameMark> marks)
{
    std::sort(marks.begin(), marks.end(), [](const NameMark& a, const NameMark& b) { return a.height < b.height; });
    std::vector<float> heights;
    std::vector<float> directions; // unwrapped: each within half a turn of the one below
    std::vector<float> windings;   // one whole turn per name
    for (const NameMark& mark : marks) {
        float angle = mark.angle;
        if (!directions.empty())
            angle = directions.back() + std::remainder(angle - directions.back(), glm::two_pi<float>());
        heights.push_back(mark.height);
        directions.push_back(angle);
        windings.push_back(glm::two_pi<float>() * static_cast<float>(windings.size()));
    }
    const float sense = k == 0 ? 1.0f : -1.0f;
    const float radius = braidRadius + braidRadiusStep * static_cast<float>(k);
    const auto angleAt = [&](float y) {
        return piecewiseLinear(heights, directions, y) + sense * piecewiseLinear(heights, windings, y);
    };
    const auto pointAt = [&](float y) {
        const float angle = angleAt(y);
        return glm::vec3(radius * std::sin(angle), y, radius * std::cos(angle));
    };
    // Slopes from both sides of a height, so that where the interpolation
    // bends at a name both segments meeting there share one tangent.
    const float h = 1e-3f;
    const auto slopeAt = [&](float y) { return (pointAt(y + h) - pointAt(y - h)) / (2.0f * h); };
    const float step = braidTop / braidSegments;
    BezierPath path;
    for (int i = 0; i < braidSegments; ++i) {
        const float y0 = step * static_cast<float>(i);
        const float y1 = step * static_cast<float>(i + 1);
        // A cubic follows a circular arc of angle a closely when its handles
        // reach 4/3 tan(a/4) of the radius along the tangents; the slope
        // alone gives a/3, which sags on arcs as wide as these. Only the
        // horizontal part is lengthened, so the height still rises evenly.
        const float arc = std::abs(angleAt(y1) - angleAt(y0));
        const float lengthen = arc > 1e-4f ? 4.0f * std::tan(arc / 4.0f) / arc : 1.0f;
        const auto handle = [&](float y) {
            const glm::vec3 slope = slopeAt(y) * (step / 3.0f);
            return glm::vec3(slope.x * lengthen, slope.y, slope.z * lengthen);
        };
        const glm::vec3 p0 = pointAt(y0);
        const glm::vec3 p3 = pointAt(y1);
        path.segments.push_back({{p0, p0 + handle(y0), p3 - handle(y1), p3}});
    }
    return path;
}

float ParticleScene::advanceTubeClock(float clock, float localTime, float dt, int draw)
{
    const float pace = static_cast<float>(draw) / static_cast<float>(DemoRandom::maxDraw) * paceRange + slowestPace;
    if (localTime - clock > clockWindow)
        return clock + catchUpPace * dt;
    if (clock - localTime > clockWindow)
        return clock + waitingPace * dt;
    return clock + pace * dt;
}

float ParticleScene::expectedTubeClock(float localTime)
{
    const float meanPace = slowestPace + 0.5f * paceRange;
    return std::min(meanPace * localTime, localTime + clockWindow);
}

bool ParticleScene::init()
{
    timeUniform = std::make_shared<nolvar::Uniform1<float>>("time");
    sizeUniform = std::make_shared<nolvar::Uniform1<float>>("size");
    sizeUniform->value = spriteSize;
    viewportHeightUniform = std::make_shared<nolvar::Uniform1<float>>("viewportHeight");
    viewportHeightUniform->value = static_cast<float>(ShowState::instance->getViewport().height);
    loadTextModel();
    particleScene = std::make_shared<nolvar::Scene>();
    buildParticleClouds();
    renderer = ShowState::instance->getRenderer();
    makeTargets();
    buildNoiseCube();
    curveScene = std::make_shared<nolvar::Scene>();
    buildTubes();
    addCameraLight();
    particleScene->root->updateWorldMatrix();
    curveScene->root->updateWorldMatrix();
    postProcess = std::make_unique<PostProcess>(ShowState::instance->viewport);
    postProcess->addBloom(true, bloomStrength, colorTarget, nullptr);
    return true;
}

void ParticleScene::loadTextModel()
{
    textScene = ShowState::instance->resources->getMesh("longtext");
    if (!textScene) {
        reportMissing("mesh", "longtext", "nothing is drawn");
        return;
    }
    if (textScene->cameras.empty()) {
        std::cerr << "ParticleScene::init: mesh 'longtext' has no camera; nothing is drawn" << std::endl;
        return;
    }
    const Viewport viewport = ShowState::instance->getViewport();
    textScene->cameras.front()->camera->setPerspective(60.0f, pictureAspect, 0.1f, zFar,
                                                       {0, 0, viewport.width, viewport.height});
}

// The clouds share the text model's nodes, so they follow its animation.
void ParticleScene::buildParticleClouds()
{
    if (!textScene)
        return;
    auto program = ShowState::instance->resources->getProgram("particle");
    auto sprite = ShowState::instance->resources->getTexture("particle");
    if (!program || !sprite) {
        reportMissing(program ? "texture" : "program", "particle", "no particle clouds");
        return;
    }
    particleEffect = std::make_shared<nolvar::Effect>(program);
    particleEffect->state.depthTest = true;
    particleEffect->state.depthMask = false;
    particleEffect->state.blendOver();
    particleEffect->state.programPointSize = true; // the vertex stage sizes each sprite
    particleEffect->setTexture("colorSampler", sprite);
    particleEffect->addUniform(timeUniform);
    particleEffect->addUniform(sizeUniform);
    particleEffect->addUniform(viewportHeightUniform);
    auto step = ShowState::instance->resources->getProgram("particle-tf");
    if (!step)
        reportMissing("program", "particle-tf", "the particle clouds stand still");
    for (const auto& actor : textScene->meshActors) {
        auto cloud = std::make_shared<ParticleMesh>();
        cloud->build(actor->mesh, step);
        particleMeshes.push_back(cloud);
        particleScene->addMeshActor(cloud, particleEffect, actor->node);
    }
}

void ParticleScene::makeTargets()
{
    const Viewport viewport = ShowState::instance->getViewport();
    const nolvar::SceneTarget target = nolvar::makeSceneTarget(viewport.width, viewport.height);
    colorTarget = target.color;
    depthRenderBuffer = target.depth;
    targetFrameBuffer = target.frameBuffer;
}

void ParticleScene::buildNoiseCube()
{
    noiseTexture = ShowState::instance->resources->getTexture("noise");
    auto program = ShowState::instance->resources->getProgram("noise");
    cubeScene = ShowState::instance->resources->copyMesh("cube"); // its root is hung in this scene
    if (!program || !cubeScene || cubeScene->meshes.empty() || cubeScene->meshActors.empty()) {
        reportMissing(program ? "mesh" : "program", program ? "cube" : "noise", "no surrounding cube");
        return;
    }
    if (!noiseTexture)
        reportMissing("texture", "noise", "the surrounding cube is plain");
    noiseEffect = std::make_shared<nolvar::Effect>(program);
    noiseEffect->state.depthTest = true;
    noiseEffect->setTexture("noiseSampler", noiseTexture);
    noiseEffect->addUniform(timeUniform);
    cubeScene->root->updateWorldMatrix();
    auto scaling = std::make_shared<nolvar::TransformNode>();
    scaling->localMatrix = glm::scale(glm::mat4(1.0f), glm::vec3(cubeScale));
    scaling->addChild(cubeScene->root);
    particleScene->addMeshActor(cubeScene->meshes.front(), noiseEffect, cubeScene->meshActors.front()->node);
    particleScene->root->addChild(scaling);
}

// Without an effect of their own the renderer lights the tubes with their
// material.
void ParticleScene::buildTubes()
{
    const std::vector<NameMark> marks = nameMarks();
    auto tubeNode = std::make_shared<nolvar::TransformNode>();
    curveScene->root->addChild(tubeNode);
    for (int k = 0; k < tubeCount; ++k) {
        auto material = std::make_shared<nolvar::Material>("");
        material->diffuse = tubeColors[k];
        material->emissive = glm::vec3(0.0f);
        material->ambient = glm::vec3(0.0f);
        material->specular = glm::vec3(0.0f);
        curveMeshes[k] = std::make_shared<CurveMesh>();
        curveMeshes[k]->build(marks.size() >= 2 ? braidPath(k, marks) : spiralPath(k));
        curveMeshes[k]->material = material;
        curveScene->addMeshActor(curveMeshes[k], nullptr, tubeNode);
    }
}

// A point light on the camera's node, so it rides with the camera.
void ParticleScene::addCameraLight()
{
    auto lightNode = std::make_shared<nolvar::TransformNode>();
    lightNode->localMatrix = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    auto light = std::make_shared<nolvar::PointLight>();
    light->decay = cameraLightReach;
    curveScene->lights.push_back(std::make_shared<nolvar::LightActor>(lightNode, light));
    if (camera())
        textScene->cameras.front()->node->addChild(lightNode);
}

// The names as the text model stands at its start: their nodes' heights and
// directions from the axis (the names keep their places; they only turn
// and bob).
std::vector<ParticleScene::NameMark> ParticleScene::nameMarks() const
{
    std::vector<NameMark> marks;
    if (!textScene)
        return marks;
    if (!textScene->animations.empty()) {
        textScene->currentAnimation = textScene->animations.front();
        textScene->update(0.0f);
    }
    for (const auto& actor : textScene->meshActors) {
        const glm::vec3 place(actor->node->worldMatrix[3]);
        marks.push_back({place.y, std::atan2(place.x, place.z)});
    }
    return marks;
}

std::shared_ptr<nolvar::Camera> ParticleScene::camera() const
{
    if (!textScene || textScene->cameras.empty())
        return nullptr;
    return textScene->cameras.front()->camera;
}

void ParticleScene::start(const TexturePtr& /*output*/, Sequence* sequence)
{
    sequenceDuration = sequence->duration;
    particleScene->root->updateWorldMatrix();
}

void ParticleScene::clearTarget()
{
    targetFrameBuffer->bind(GL_FRAMEBUFFER);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    targetFrameBuffer->unbind(GL_FRAMEBUFFER);
}

void ParticleScene::render(const TexturePtr& output, Sequence* sequence)
{
    const float localTime = sequence->localTime;
    sequenceDuration = sequence->duration;
    const Viewport viewport = ShowState::instance->getViewport();
    glViewport(0, 0, viewport.width, viewport.height);
    timeUniform->value = localTime;
    if (pendingSeek >= 0.0f) {
        settleParticles(pendingSeek);
        pendingSeek = -1.0f;
    }
    if (textScene && !textScene->animations.empty()) {
        textScene->currentAnimation = textScene->animations.front();
        textScene->update(localTime);
    }
    clearTarget();
    // The tubes go first: the clouds write no depth, so a tube drawn after
    // them would cover the names it passes behind; drawn before, it hides
    // only what is behind it.
    if (const auto eye = camera(); eye && renderer) {
        renderer->scene = curveScene;
        renderer->render(eye, targetFrameBuffer);
        renderer->scene = particleScene;
        renderer->render(eye, targetFrameBuffer);
    }
    for (const auto& cloud : particleMeshes)
        cloud->update(ShowState::instance->frameDelta);
    advanceTubes(localTime, ShowState::instance->frameDelta);
    postProcess->runInto(output);
}

// One draw per tube per frame, whichever way its clock moves.
void ParticleScene::advanceTubes(float localTime, float dt)
{
    for (float& clock : curveClocks)
        clock = advanceTubeClock(clock, localTime, dt, DemoRandom::next());
    growTubes();
}

// A tube freezes once its clock has passed the duration; the frame where
// that happens grows it to the end first, since the step may have jumped
// over the last piece.
void ParticleScene::growTubes()
{
    for (int k = 0; k < tubeCount; ++k) {
        const float fraction = curveClocks[k] / sequenceDuration;
        curveMeshes[k]->grow(fraction > 1.0f && !tubesComplete[k] ? 1.0f : fraction);
        tubesComplete[k] = fraction >= 1.0f;
    }
}

void ParticleScene::seek(float sceneTime)
{
    IScene::seek(sceneTime);
    curveClocks.fill(expectedTubeClock(sceneTime));
    tubesComplete.fill(false);
    if (sequenceDuration > 0.0f)
        growTubes();
    pendingSeek = std::max(sceneTime, 0.0f);
}

// Only the last `seekSettling` seconds shape the clouds: one long step
// brings every particle's life to its place, then short steps redo its
// drift since it was last born.
void ParticleScene::settleParticles(float sceneTime)
{
    for (const auto& cloud : particleMeshes) {
        cloud->restart();
        float remaining = sceneTime;
        if (remaining > seekSettling) {
            cloud->update(remaining - seekSettling);
            remaining = seekSettling;
        }
        for (; remaining > 0.0f; remaining -= seekStep)
            cloud->update(std::min(seekStep, remaining));
    }
}
