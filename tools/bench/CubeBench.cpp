// Wall time of the cubes scene's frame and of each of its phases (the 2000
// instanced cubes into colour and linear depth, the blur chain with the
// depth of field, the dust), each phase closed by glFinish so its work is
// not counted in the next. The camera flies its path at 1/30 s a frame
// through the sequence's 20 s, at 640x360 and 1280x720. The iteration time
// is the sum of the phases; the counters give each phase's mean in
// milliseconds. Run from the repository root under xvfb-run.
//
// cubesAgainstRaw times, in alternation in one run, the scene's cubes and
// their raw form: the same mesh and instance buffers drawn in one instanced
// call into the same two targets (RGBA8 colour, R32F linear depth, a depth
// buffer; depth test on, back faces culled, all three cleared first) by a
// program that only places, lights with one term and writes the depth. The
// counter scene_per_raw is the scene's cost over the raw one.
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/RenderBuffer.h"
#include "engine/gpu/TextureManager.h"
#include "engine/import/FbxImporter.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "scenes/CubeScene.h"
#include "tests/engine/scene/ProgramFromSource.h"
#include "tools/bench/SceneBench.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>

namespace {

constexpr float frameStep = 1.0f / 30.0f; // seconds of the sequence per frame
constexpr float sequenceSpan = 20.0f;      // seconds: cubes1

bool loadResources(DemoResources& resources)
{
    resources.loadPrograms({"cube", "dof-blit", "psystem"});
    resources.textureMap["particle"] =
        nolvar::TextureManager::instance().load("data/textures/particle.png", GL_TEXTURE_2D, "particle");
    resources.meshMap["rounded-cube"] = nolvar::importScene("data/meshes/rounded-cube.fbx");
    return resources.meshMap["rounded-cube"] != nullptr;
}

// The scene started in the show around it, its first frame drawn.
struct Started {
    SceneBench bench;
    CubeScene scene;

    explicit Started(int width) : bench(width, frameStep) {}
};

// The scene at the benchmark's width (its argument); null, and the
// benchmark skipped, without a context or when the data did not load.
std::unique_ptr<Started> startScene(benchmark::State& state)
{
    if (!openContext(state))
        return nullptr;
    auto started = std::make_unique<Started>(static_cast<int>(state.range(0)));
    if (!loadResources(started->bench.show.resources)) {
        state.SkipWithError("data/meshes/rounded-cube.fbx did not import");
        return nullptr;
    }
    started->bench.start(started->scene, sequenceSpan);
    started->bench.drawFirstFrame(started->scene);
    return started;
}

// Flies the camera through the sequence a frame at a time, timing `phases`
// each frame, and reports them.
void timeFlight(benchmark::State& state, Started& started, PhaseClock& clock,
                std::initializer_list<std::function<void()>> phases)
{
    Sequence& sequence = started.bench.sequence;
    for (auto _ : state) {
        sequence.localTime = std::fmod(sequence.localTime + frameStep, sequenceSpan);
        started.scene.prepareFrame(sequence);
        clock.timeFrame(state, phases);
    }
    clock.report(state);
}

const char* const rawVertex = R"(#version 330 core
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inNormal;
layout(location = 4) in mat4 inInstance; // locations 4-7
uniform mat4 viewMatrix;
uniform mat4 projMatrix;
out vec3 normal;
out float depth;
void main()
{
    vec4 eye = viewMatrix * (inInstance * vec4(inPosition.xyz, 1.0));
    normal = mat3(inInstance) * inNormal.xyz;
    depth = -eye.z;
    gl_Position = projMatrix * eye;
}
)";

const char* const rawFragment = R"(#version 330 core
in vec3 normal;
in float depth;
layout(location = 0) out vec4 color;
layout(location = 1) out float linearDepth;
void main()
{
    color = vec4(vec3(max(dot(normalize(normal), vec3(0.577)), 0.0)), 0.5);
    linearDepth = depth / 500.0;
}
)";

// The cubes drawn minimally (see the top of the file) into targets of the
// scene's size.
class RawCubes {
public:
    explicit RawCubes(Started& started)
        : mesh(started.bench.show.resources.meshMap["rounded-cube"]->meshes.front()),
          program(scenetest::programFromSource(rawVertex, rawFragment)), viewport(started.bench.show.state.viewport)
    {
        const CubeScene& scene = started.scene;
        frameBuffer->bind(GL_FRAMEBUFFER);
        frameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, scene.colorTarget);
        frameBuffer->attachTexture(GL_COLOR_ATTACHMENT1, scene.linearDepthTarget);
        frameBuffer->attachRenderBuffer(nolvar::createDepthRenderBuffer(viewport.width, viewport.height));
        const GLenum drawBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(2, drawBuffers);
        frameBuffer->unbind(GL_FRAMEBUFFER);
    }

    bool usable() const { return program != nullptr; }

    void draw(const nolvar::Camera& camera)
    {
        const GLfloat background[4] = {0.07f, 0.076f, 0.095f, 0.0f};
        const GLfloat farthest[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        const GLfloat farthestDepth = 1.0f;
        glViewport(0, 0, viewport.width, viewport.height);
        frameBuffer->bind(GL_FRAMEBUFFER);
        glClearBufferfv(GL_COLOR, 0, background);
        glClearBufferfv(GL_COLOR, 1, farthest);
        glClearBufferfv(GL_DEPTH, 0, &farthestDepth);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        program->bind();
        program->setUniform("viewMatrix", camera.viewMatrix);
        program->setUniform("projMatrix", camera.projMatrix);
        mesh->draw();
        nolvar::Program::forceUnbind();
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        frameBuffer->unbind(GL_FRAMEBUFFER);
    }

private:
    std::shared_ptr<nolvar::Mesh> mesh;
    std::shared_ptr<nolvar::Program> program;
    std::shared_ptr<nolvar::FrameBuffer> frameBuffer = std::make_shared<nolvar::FrameBuffer>();
    Viewport viewport; // the scene's picture
};

void cubesAgainstRaw(benchmark::State& state)
{
    const std::unique_ptr<Started> started = startScene(state);
    if (!started)
        return;
    RawCubes raw(*started);
    if (!raw.usable())
        return state.SkipWithError("the raw cubes' program did not build");
    CubeScene& scene = started->scene;
    PhaseClock clock({"scene_ms", "raw_ms"});
    timeFlight(state, *started, clock,
               {
                   [&] { scene.drawCubes(); },
                   [&] { raw.draw(*scene.cameraPath->cameras.front()->camera); },
               });
    clock.reportRatio(state, "scene_per_raw", 0, 1);
}

void cubesFrame(benchmark::State& state)
{
    const std::unique_ptr<Started> started = startScene(state);
    if (!started)
        return;
    CubeScene& scene = started->scene;
    PhaseClock clock({"cubes_ms", "dof_ms", "dust_ms"});
    timeFlight(state, *started, clock,
               {
                   [&] { scene.drawCubes(); },
                   [&] { scene.drawDepthOfField(); },
                   [&] { scene.drawDust(); },
               });
}

} // namespace

BENCHMARK(cubesFrame)->Arg(640)->Arg(1280)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(cubesAgainstRaw)->Arg(640)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

BENCHMARK_MAIN();
