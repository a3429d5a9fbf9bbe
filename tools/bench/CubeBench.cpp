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
#include "scenes/CubeScene.h"
#include "tools/bench/SceneBench.h"

#include <benchmark/benchmark.h>

#include <cmath>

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

void cubesFrame(benchmark::State& state)
{
    if (!openContext(state))
        return;
    SceneBench bench(static_cast<int>(state.range(0)), frameStep);
    if (!loadResources(bench.show.resources)) {
        state.SkipWithError("data/meshes/rounded-cube.fbx did not import");
        return;
    }
    CubeScene scene;
    bench.start(scene, sequenceSpan);
    bench.drawFirstFrame(scene);

    PhaseClock clock({"cubes_ms", "dof_ms", "dust_ms"});
    Sequence& sequence = bench.sequence;
    for (auto _ : state) {
        sequence.localTime = std::fmod(sequence.localTime + frameStep, sequenceSpan);
        scene.prepareFrame(sequence);
        clock.timeFrame(state, {
            [&] { scene.drawCubes(); },
            [&] { scene.drawDepthOfField(); },
            [&] { scene.drawDust(); },
        });
    }
    clock.report(state);
}

} // namespace

BENCHMARK(cubesFrame)->Arg(640)->Arg(1280)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

BENCHMARK_MAIN();
