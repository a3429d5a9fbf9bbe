// Wall time of the cubes scene's frame and of each of its phases (the 2000
// instanced cubes into colour and linear depth, the blur chain with the
// depth of field, the dust), each phase closed by glFinish so its work is
// not counted in the next. The camera flies its path at 1/30 s a frame
// through the sequence's 20 s, at 640x360 and 1280x720. The iteration time
// is the sum of the phases; the counters give each phase's mean in
// milliseconds. Run from the repository root under xvfb-run.
#include "engine/gpu/Program.h"
#include "engine/gpu/TextureManager.h"
#include "engine/import/FbxImporter.h"
#include "engine/scene/ForwardRenderer.h"
#include "scenes/CubeScene.h"
#include "tests/support/GlTest.h"
#include "tests/support/TestShow.h"
#include "timeline/Sequence.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr float frameStep = 1.0f / 30.0f; // seconds of the sequence per frame
constexpr float sequenceSpan = 20.0f;      // seconds: cubes1

const char* const phaseNames[] = {"cubes_ms", "dof_ms", "dust_ms"};

bool loadShow(TestShow& show)
{
    show.state.renderer = std::make_shared<nolvar::ForwardRenderer>("data/shaders");
    auto& programs = show.resources.programMap;
    programs["cube"] = nolvar::Program::create("data/shaders/cube_vert.glsl", "data/shaders/cube_frag.glsl");
    programs["dof-blit"] = nolvar::Program::create("data/shaders/quad_vert.glsl", "data/shaders/dof-blit_frag.glsl");
    programs["psystem"] = nolvar::Program::create("data/shaders/psystem_vert.glsl", "data/shaders/psystem_frag.glsl",
                                                  "data/shaders/psystem_geom.glsl");
    show.resources.textureMap["particle"] =
        nolvar::TextureManager::instance().load("data/textures/particle.png", GL_TEXTURE_2D, "particle");
    show.resources.meshMap["rounded-cube"] = nolvar::importScene("data/meshes/rounded-cube.fbx");
    return show.resources.meshMap["rounded-cube"] != nullptr;
}

double millisecondsOf(const std::function<void()>& phase)
{
    const auto start = std::chrono::steady_clock::now();
    phase();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void cubesFrame(benchmark::State& state)
{
    if (!testgl::ensureContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    TestShow show;
    show.useViewport(static_cast<int>(state.range(0)));
    show.makeTargets();
    show.state.frameDelta = frameStep;
    if (!loadShow(show)) {
        state.SkipWithError("data/meshes/rounded-cube.fbx did not import");
        return;
    }
    CubeScene scene;
    scene.init();
    auto output = show.outputTexture();
    Sequence sequence;
    sequence.duration = sequenceSpan;
    scene.start(output, &sequence);
    scene.render(output, &sequence); // program builds and first uses stay out of the timing
    glFinish();

    std::array<double, 3> sums{};
    for (auto _ : state) {
        sequence.localTime = std::fmod(sequence.localTime + frameStep, sequenceSpan);
        scene.prepareFrame(sequence);
        const std::array<double, 3> phases = {
            millisecondsOf([&] { scene.drawCubes(); }),
            millisecondsOf([&] { scene.drawDepthOfField(); }),
            millisecondsOf([&] { scene.drawDust(); }),
        };
        double total = 0.0;
        for (size_t i = 0; i < phases.size(); ++i) {
            sums[i] += phases[i];
            total += phases[i];
        }
        state.SetIterationTime(total / 1000.0);
    }
    const double frames = static_cast<double>(state.iterations());
    for (size_t i = 0; i < sums.size(); ++i)
        state.counters[phaseNames[i]] = sums[i] / frames;
}

} // namespace

BENCHMARK(cubesFrame)->Arg(640)->Arg(1280)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

BENCHMARK_MAIN();
