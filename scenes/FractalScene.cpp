// The fractal scenes: the shared half-resolution target, the ray-cast and
// upscale passes, and the camera taken from the imported path each frame.
#include "scenes/FractalScene.h"

#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "engine/scene/Scene.h"
#include "post/PostProcess.h"
#include "show/ShowState.h"
#include "timeline/Sequence.h"
#include "timeline/DemoResources.h"
#include "timeline/SyncTracks.h"

#include <array>

namespace {

// The target both fractal scenes march into, created by whichever scene
// initialises first.
struct HalfTarget {
    int width = 0;  // pixels: viewport width / 2
    int height = 0; // pixels: viewport height / 2
    std::shared_ptr<nolvar::Texture> texture;
    std::shared_ptr<nolvar::FrameBuffer> frameBuffer;
};

HalfTarget& halfTarget()
{
    static HalfTarget target;
    return target;
}

void ensureHalfTarget()
{
    HalfTarget& half = halfTarget();
    if (half.frameBuffer)
        return;
    const Viewport viewport = ShowState::instance->getViewport();
    half.width = viewport.width / 2;
    half.height = viewport.height / 2;
    half.frameBuffer = std::make_shared<nolvar::FrameBuffer>();
    half.texture = nolvar::createRenderTexture(half.width, half.height);
    half.frameBuffer->bind(GL_FRAMEBUFFER);
    half.frameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, half.texture);
    half.frameBuffer->unbind(GL_FRAMEBUFFER);
}

Pass raycastPass(const std::shared_ptr<nolvar::Program>& program)
{
    const HalfTarget& half = halfTarget();
    Pass pass;
    pass.program = program;
    pass.vec2s["res"] = {static_cast<float>(half.width), static_cast<float>(half.height)};
    pass.clearMask = 0; // every texel of the half target is drawn
    pass.useViewport = true;
    pass.viewport = {0, 0, half.width, half.height};
    pass.target = half.frameBuffer;
    pass.outputs[0] = half.texture;
    return pass;
}

// The upscale smooths slanted edges along their direction while it stretches
// the half-resolution picture; a plain bilinear stretch leaves them in
// two-pixel stair steps.
Pass upscalePass()
{
    const Viewport viewport = ShowState::instance->getViewport();
    Pass pass;
    pass.program = ShowState::instance->resources->getProgram("fractal-upscale");
    pass.textures["tex0"] = halfTarget().texture;
    pass.clearMask = 0; // every texel of the sequence's output is drawn
    pass.useViewport = true;
    pass.viewport = {0, 0, viewport.width, viewport.height};
    pass.target = ShowState::instance->getFrameBuffer();
    return pass;
}

std::array<float, 3> xyz(const glm::vec4& point)
{
    return {point.x, point.y, point.z};
}

float progressOf(const Sequence& sequence)
{
    return sequence.localTime / sequence.duration;
}

} // namespace

FractalScene::FractalScene() = default;
FractalScene::~FractalScene() = default;

void FractalScene::forgetSharedTarget()
{
    halfTarget() = HalfTarget{};
}

void FractalScene::buildChain(const char* raycastName)
{
    ensureHalfTarget();
    raycastProgram = ShowState::instance->resources->getProgram(raycastName);
    postProcess = std::make_unique<PostProcess>(ShowState::instance->viewport);
    postProcess->addPass(raycastPass(raycastProgram));
    postProcess->addPass(upscalePass());
}

bool FractalScene::init()
{
    buildChain("fractal");
    cameraPath = ShowState::instance->resources->getMesh("fractal-cam");
    return true;
}

// Without a path (its file failed to import) or a camera in it, the camera
// stays at the origin looking down +X with +Y up, where the fractal leaves
// open space.
void FractalScene::placeCamera(float localTime)
{
    glm::mat4 world(1.0f);
    if (cameraPath) {
        if (!cameraPath->animations.empty())
            cameraPath->currentAnimation = cameraPath->animations.front();
        cameraPath->update(localTime);
        if (!cameraPath->cameras.empty())
            world = cameraPath->cameras.front()->getNode()->worldMatrix;
    }
    const std::array<float, 3> position = xyz(world * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    Pass& pass = *postProcess->getPass(0);
    pass.vec3s["camPos"] = position;
    pass.vec3s["camLookAt"] = xyz(world * glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    pass.vec3s["lightPos"] = position;
    pass.vec3s["upVector"] = xyz(world * glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
}

void FractalScene::render(const TexturePtr& output, Sequence* sequence)
{
    placeCamera(sequence->localTime);
    postProcess->getPass(0)->floats["time"] = progressOf(*sequence);
    postProcess->runInto(output);
}

bool FractalNoiseScene::init()
{
    buildChain("fractal-noise");
    noiseTexture = ShowState::instance->resources->getTexture("noise");
    postProcess->getPass(0)->textures["noiseTex"] = noiseTexture;
    cameraPath = ShowState::instance->resources->getMesh("fractalnoise-cam");
    return true;
}

void FractalNoiseScene::render(const TexturePtr& output, Sequence* sequence)
{
    placeCamera(sequence->localTime);
    postProcess->getPass(0)->floats["noiseTime"] = ShowState::instance->sync->getValue("fractal.noise");
    postProcess->runInto(output);
}
