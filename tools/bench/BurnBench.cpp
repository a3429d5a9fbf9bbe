// Wall time of the burn scene's frame and of each of its phases (lamp cube,
// camera distances, lit picture, shafts, composite), each phase closed by
// glFinish so its work is not counted in the next. The scene runs on the
// real warehouse, stepping its clock by 1/30 s a frame through the 24 s of
// the burn sequences, at 640x360 and 1280x720:
//   - Show: the lamp cube draws only what moved (as in the show);
//   - FullCube: all six lamp faces are drawn every frame.
// The iteration time is the sum of the phases; the counters give each
// phase's mean in milliseconds, the lamp faces drawn per frame and the
// millions of texels drawn in them. Run from the repository root under
// xvfb-run.
#include "engine/gpu/Program.h"
#include "engine/import/FbxImporter.h"
#include "scenes/BurnScene.h"
#include "timeline/ResourceTables.h"
#include "tools/bench/SceneBench.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

constexpr float frameStep = 1.0f / 30.0f; // seconds of scene time per frame
constexpr float sceneSpan = 24.0f;         // seconds: burn1 to burn3
constexpr float sequenceSpan = 8.0f;       // seconds: each of them

enum class Cube { Show, Full };

bool loadResources(DemoResources& resources)
{
    resources.loadPrograms({"linear-depth", "shaft", "shaft-blit", "cubemap"});
    resources.meshMap["warehouse"] = nolvar::importScene("data/meshes/warehouse.fbx");
    resources.meshMap["cube"] = nolvar::importScene("data/meshes/cube.fbx");
    return resources.meshMap["warehouse"] && resources.meshMap["cube"];
}

void burnFrame(benchmark::State& state, Cube cube)
{
    if (!openContext(state))
        return;
    SceneBench bench(static_cast<int>(state.range(0)), frameStep);
    if (!loadResources(bench.show.resources)) {
        state.SkipWithError("data/meshes/warehouse.fbx or cube.fbx did not import");
        return;
    }
    BurnScene scene;
    bench.start(scene, sequenceSpan);
    bench.drawFirstFrame(scene);

    PhaseClock clock({"cube_ms", "depth_ms", "lit_ms", "shafts_ms", "composite_ms"});
    Sequence& sequence = bench.sequence;
    double faces = 0.0;
    double texels = 0.0;
    for (auto _ : state) {
        scene.time = std::fmod(scene.time + frameStep, sceneSpan);
        sequence.localTime = std::fmod(scene.time, sequenceSpan);
        if (cube == Cube::Full)
            scene.lampCubeDamage.invalidate();
        BurnScene::Frame frame;
        scene.prepareFrame(sequence, frame);
        clock.timeFrame(state, {
            [&] { scene.drawLampCube(frame); },
            [&] { scene.drawCameraDistances(frame); },
            [&] { scene.drawLitPicture(); },
            [&] { scene.drawShafts(frame); },
            [&] { scene.composite(); },
        });
        faces += scene.lampFacesDrawn;
        texels += static_cast<double>(scene.lampTexelsDrawn);
    }
    clock.report(state);
    const double frames = static_cast<double>(state.iterations());
    state.counters["faces"] = faces / frames;
    state.counters["texels_M"] = texels / frames / 1e6;
}

} // namespace

BENCHMARK_CAPTURE(burnFrame, Show, Cube::Show)
    ->Arg(640)->Arg(1280)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_CAPTURE(burnFrame, FullCube, Cube::Full)
    ->Arg(640)->Arg(1280)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

BENCHMARK_MAIN();
