// The cubes scene: the cubes' places, their instance buffers, the two-target
// scene framebuffer, the camera path, the depth-of-field chain and the dust.
#include "scenes/CubeScene.h"

#include "engine/gpu/Buffer.h"
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/RenderBuffer.h"
#include "engine/import/FbxImporter.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Effect.h"
#include "engine/scene/ForwardRenderer.h"
#include "engine/scene/Scene.h"
#include "post/PostProcess.h"
#include "scenes/Random.h"
#include "show/ShowState.h"
#include "timeline/DemoResources.h"
#include "timeline/Sequence.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

namespace {

const char* const cameraPathFile = "data/meshes/cube-cam.fbx";

// The cloud's standard deviation on each axis: the spread 3.5 applied twice,
// which the camera path was planned around.
constexpr double cloudSpread = 3.5 * 3.5;
const glm::vec3 fieldMin(0.0f, -64.0f, -32.0f); // the box of the scattered cubes, world units
const glm::vec3 fieldMax(96.0f, 64.0f, 32.0f);
constexpr float startScale = 0.05f;  // where the cubes stand before the first frame, as a share of their place
constexpr float turnDegrees = 80.0f; // each cube's turn about its axis
const glm::vec4 cubeColor(0.55f, 0.56f, 0.6f, 1.0f); // pale grey, lit warm and cool by the "cube" program

constexpr float cameraFov = 60.0f;         // degrees, vertical
constexpr float cameraNear = 0.1f;         // world units
constexpr float cameraFar = 400.0f;        // world units

// Depth of field: the lens and the span of the linear depth.
constexpr float aperture = 2.0f;
constexpr float focalLength = 0.0f;   // world units: half-width of the fully sharp band
constexpr float depthNear = 0.1f;     // world units: linear depth 0
constexpr float depthFar = 200.0f;    // world units: linear depth 1
constexpr int blurIterations = 4;

const glm::vec3 dustMin(-100.0f);
const glm::vec3 dustMax(100.0f);
const glm::vec4 dustColor(0.5f, 0.55f, 0.65f, 0.3f); // pale specks catching the light
constexpr float dustSize = 0.8f; // world units

// What the colour target holds where no cube was drawn: the slate ground
// (the "cube" program hazes into the same colour), sharp; and the linear
// depth there: as far as it goes.
const GLfloat clearColor[4] = {0.07f, 0.076f, 0.095f, 0.0f};
const GLfloat clearDepth[4] = {1.0f, 0.0f, 0.0f, 0.0f};
const GLfloat farthestDepth = 1.0f;

void warn(const std::string& message)
{
    std::cerr << "CubeScene::init: " << message << std::endl;
}

// A point of the box lo..hi, its axes drawn z first, then y, then x.
glm::vec3 boxPoint(const glm::vec3& lo, const glm::vec3& hi)
{
    glm::vec3 point;
    point.z = DemoRandom::uniform(lo.z, hi.z);
    point.y = DemoRandom::uniform(lo.y, hi.y);
    point.x = DemoRandom::uniform(lo.x, hi.x);
    return point;
}

// A normally distributed value around 0 with standard deviation
// `cloudSpread`, by the polar method: draw u and v (in that order) in -1..1
// until they lie in the unit disc.
float normalValue()
{
    double u = 0.0;
    double v = 0.0;
    double s = 0.0;
    do {
        u = DemoRandom::unit() * 2.0 - 1.0;
        v = DemoRandom::unit() * 2.0 - 1.0;
        s = u * u + v * v;
    } while (s > 1.0);
    return static_cast<float>(cloudSpread * v * std::sqrt(-2.0 * std::log(s) / s));
}

glm::vec3 normalPoint()
{
    glm::vec3 point;
    point.z = normalValue();
    point.y = normalValue();
    point.x = normalValue();
    return point;
}

glm::mat4 placed(const glm::vec3& position, const glm::vec3& axis)
{
    return glm::rotate(glm::translate(glm::mat4(1.0f), position), glm::radians(turnDegrees), axis);
}

} // namespace

DofPulse dofPulseAt(float localTime)
{
    DofPulse pulse;
    const float phase = std::fmod(localTime, 4.0f); // seconds into the 4-second cycle
    const float rise = glm::smoothstep(1.6f, 1.76f, phase);
    const float fall = 1.0f - glm::smoothstep(2.0f, 2.24f, phase);
    pulse.strength = std::min(rise, fall);
    pulse.offset = std::floor(14.0f * localTime) * 0.0625f;
    return pulse;
}

float focusDistance(const glm::mat4& view)
{
    const float centreDepth = -(view * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)).z;
    return std::max(centreDepth, nearestFocus);
}

CubeScene::CubeScene() = default;
CubeScene::~CubeScene() = default;

bool CubeScene::init()
{
    const ShowState& show = *ShowState::instance;
    width = show.viewport.width;
    height = show.viewport.height;
    std::shared_ptr<nolvar::Program> cubeProgram = show.resources->getProgram("cube");
    if (!cubeProgram || !cubeProgram->linked)
        warn("no usable program \"cube\"; no cubes");
    else
        cubeEffect = std::make_shared<nolvar::Effect>(cubeProgram);
    // The cubes are closed: their back faces never show, and skipping them
    // halves the rasteriser's work.
    if (cubeEffect) {
        cubeEffect->state.depthTest = true;
        cubeEffect->state.cullFace = true;
    }
    dofProgram = show.resources->getProgram("dof-blit");
    if (!dofProgram || !dofProgram->linked) {
        warn("no usable program \"dof-blit\"; the cubes sequence shows black");
        dofProgram.reset();
    }
    createTargets();
    cubesScene = std::make_shared<nolvar::Scene>();
    importCameraPath(pictureAspect);
    cameraPathImports = 0;
    placeCubes();
    createInstanceBuffers();
    instancesPlaced = false;
    renderer = show.getRenderer();
    dust = std::make_unique<ParticleSystem>(dustMin, dustMax);
    dust->init();
    buildChain();
    firstFrame = true;
    return true;
}

void CubeScene::createTargets()
{
    const nolvar::RenderTextureLayout rgba8{.internalFormat = GL_RGBA8};
    const nolvar::SceneTarget scene = nolvar::makeSceneTarget(width, height, rgba8);
    colorTarget = scene.color;
    depthRenderBuffer = scene.depth;
    sceneFrameBuffer = scene.frameBuffer;
    dofTarget = nolvar::createRenderTexture(width, height, rgba8);
    linearDepthTarget =
        nolvar::createRenderTexture(width, height, {.internalFormat = GL_R32F, .format = GL_RED, .type = GL_FLOAT});
    blurTarget = nolvar::createRenderTexture(width / 4, height / 4, rgba8);

    sceneFrameBuffer->bind(GL_FRAMEBUFFER);
    sceneFrameBuffer->attachTexture(GL_COLOR_ATTACHMENT1, linearDepthTarget);
    const GLenum drawBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, drawBuffers);
    sceneFrameBuffer->unbind(GL_FRAMEBUFFER);

    overlayFrameBuffer = nolvar::makeFrameBuffer(nullptr, depthRenderBuffer);
}

// Without a camera in the file the scene has nothing to film: it says so
// and draws black.
void CubeScene::importCameraPath(float aspect)
{
    cameraPath = nolvar::importScene(cameraPathFile);
    ++cameraPathImports;
    if (!cameraPath || cameraPath->cameras.empty()) {
        warn(std::string(cameraPathFile) + " has no camera; the cubes sequence shows black");
        cameraPath.reset();
        return;
    }
    nolvar::Camera& camera = *cameraPath->cameras.front()->camera;
    camera.setPerspective(cameraFov, aspect, cameraNear, cameraFar, {0, 0, width, height});
}

// Draws from the show's random generator, cube by cube: its place (three
// normal values for the cloud, a point of the box for the field), then its
// axis.
void CubeScene::placeCubes()
{
    instances.assign(cubeCount, Instance{});
    for (int k = 0; k < cubeCount; ++k) {
        Instance& cube = instances[k];
        cube.position = k < cloudCount ? normalPoint() : boxPoint(fieldMin, fieldMax);
        cube.start = startScale * cube.position;
        cube.axis = glm::normalize(boxPoint(glm::vec3(-1.0f), glm::vec3(1.0f)));
    }
}

// Matrices (four columns at locations 4-7) and colours (location 8) per
// instance, on the geometry of the rounded cube's first mesh, which then
// draws all 2000 in one call.
void CubeScene::createInstanceBuffers()
{
    std::vector<glm::mat4> matrices;
    std::vector<glm::vec4> colors(cubeCount, cubeColor);
    for (const Instance& cube : instances)
        matrices.push_back(placed(cube.start, cube.axis));
    instanceMatrices = nolvar::makeVertexBuffer(matrices.data(), cubeCount * sizeof(glm::mat4), GL_STREAM_DRAW);
    instanceColors = nolvar::makeVertexBuffer(colors.data(), cubeCount * sizeof(glm::vec4), GL_STATIC_DRAW);

    std::shared_ptr<nolvar::Scene> roundedCube = ShowState::instance->resources->getMesh("rounded-cube");
    if (!roundedCube || roundedCube->meshes.empty()) {
        warn("no mesh \"rounded-cube\"; no cubes");
        return;
    }
    const std::shared_ptr<nolvar::Mesh>& mesh = roundedCube->meshes.front();
    const GLsizei matrixStride = sizeof(glm::mat4);
    for (GLuint column = 0; column < 4; ++column)
        mesh->setAttribute(instanceMatrices,
                           {4 + column, 4, GL_FLOAT, false, matrixStride, static_cast<int>(column * sizeof(glm::vec4)), 1});
    mesh->setAttribute(instanceColors,
                       {8, 4, GL_FLOAT, false, sizeof(glm::vec4), 0, 1});
    mesh->geometry->drawCall.instanceCount = cubeCount;
    if (cubeEffect)
        cubesScene->addMeshActor(mesh, cubeEffect, std::make_shared<nolvar::TransformNode>());
}

// The quarter-size blur of the sharp picture, then the depth of field from
// both into `dofTarget` until `start` names the sequence's output.
void CubeScene::buildChain()
{
    postProcess = std::make_unique<PostProcess>(ShowState::instance->viewport);
    postProcess->addBlur(blurIterations, colorTarget, blurTarget);
    Pass dof;
    dof.program = dofProgram;
    dof.textures["colorSampler"] = colorTarget;
    dof.textures["depthSampler"] = linearDepthTarget;
    dof.textures["blurSampler"] = blurTarget;
    dof.vec2s["radiusHigh"] = {1.0f / width, 1.0f / height};
    dof.vec2s["radiusLow"] = {0.25f / width, 0.25f / height};
    dof.clearMask = 0; // every texel of the output is drawn
    dof.target = nolvar::FrameBuffer::scratch();
    dof.outputs[0] = dofTarget;
    dof.useViewport = true;
    dof.viewport = {0, 0, width, height};
    postProcess->addPass(dof);
}

void CubeScene::start(const TexturePtr& output, Sequence* /*sequence*/)
{
    overlayFrameBuffer->bind(GL_FRAMEBUFFER);
    overlayFrameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, output);
    overlayFrameBuffer->unbind(GL_FRAMEBUFFER);
    postProcess->passes.back().outputs[0] = output;
}

// The path is imported afresh when the sequence's progress (mod 1) falls
// back: the sequence started again or the show jumped back. The first frame
// only records the progress.
void CubeScene::followPath(const Sequence& sequence)
{
    const float progress = sequence.localTime / sequence.duration;
    const float fraction = progress - std::floor(progress);
    if (firstFrame) {
        previousFraction = fraction;
        firstFrame = false;
    }
    if (previousFraction > fraction) {
        const Viewport& viewport = ShowState::instance->viewport;
        importCameraPath(static_cast<float>(ShowState::instance->windowWidth) / viewport.height);
    }
    previousFraction = fraction;
    if (!cameraPath || cameraPath->animations.empty())
        return;
    cameraPath->currentAnimation = cameraPath->animations.front();
    cameraPath->update(sequence.localTime + static_cast<float>(cameraPath->currentAnimation->start));
}

// The cubes leave their start for their places on the first frame drawn;
// the places never change after, so the buffer is written once.
void CubeScene::updateInstanceMatrices()
{
    if (instancesPlaced)
        return;
    instancesPlaced = true;
    auto* matrices = static_cast<glm::mat4*>(instanceMatrices->map(GL_WRITE_ONLY));
    for (size_t k = 0; k < instances.size(); ++k) {
        const Instance& cube = instances[k];
        matrices[k] = placed(cube.start + 1.0f * (cube.position - cube.start), cube.axis);
    }
    instanceMatrices->unmap();
    nolvar::Buffer::unbindTarget(GL_ARRAY_BUFFER);
}

void CubeScene::drawCubes()
{
    glViewport(0, 0, width, height);
    sceneFrameBuffer->bind(GL_FRAMEBUFFER);
    glClearBufferfv(GL_COLOR, 0, clearColor);
    glClearBufferfv(GL_COLOR, 1, clearDepth);
    glClearBufferfv(GL_DEPTH, 0, &farthestDepth);
    sceneFrameBuffer->unbind(GL_FRAMEBUFFER);
    if (!renderer || cubesScene->meshActors.empty())
        return;
    const std::shared_ptr<nolvar::Camera>& camera = cameraPath->cameras.front()->camera;
    const glm::vec4 light = glm::normalize(camera->viewMatrix * glm::vec4(1.0f, 1.0f, 1.0f, 0.0f));
    cubeEffect->bind();
    nolvar::Program& program = *cubeEffect->program;
    program.setUniform("lightDirInView", glm::vec3(light));
    program.setUniform("aperture", aperture);
    program.setUniform("focalLength", focalLength);
    program.setUniform("planeInFocus", focusDistance(camera->viewMatrix));
    program.setUniform("nearPlane", depthNear);
    program.setUniform("farPlane", depthFar);
    updateInstanceMatrices();
    renderer->scene = cubesScene;
    renderer->render(camera, sceneFrameBuffer);
}

bool CubeScene::prepareFrame(const Sequence& sequence)
{
    const DofPulse pulse = dofPulseAt(sequence.localTime);
    Pass& dof = postProcess->passes.back();
    dof.floats["strength"] = pulse.strength;
    dof.floats["offset"] = pulse.offset;
    followPath(sequence);
    return cameraPath && dofProgram;
}

void CubeScene::drawDepthOfField()
{
    postProcess->run();
    nolvar::Program::unbind();
}

void CubeScene::drawDust()
{
    dust->color = dustColor;
    dust->size = dustSize;
    dust->update(ShowState::instance->frameDelta);
    dust->render(cameraPath->cameras.front()->camera, overlayFrameBuffer);
}

void CubeScene::render(const TexturePtr& output, Sequence* sequence)
{
    if (!prepareFrame(*sequence)) {
        overlayFrameBuffer->bind(GL_FRAMEBUFFER);
        overlayFrameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, output);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        overlayFrameBuffer->unbind(GL_FRAMEBUFFER);
        return;
    }
    drawCubes();
    drawDepthOfField();
    drawDust();
}
