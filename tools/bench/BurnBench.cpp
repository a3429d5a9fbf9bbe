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
#include "engine/scene/ForwardRenderer.h"
#include "scenes/BurnScene.h"
#include "tests/support/GlTest.h"
#include "tests/support/TestShow.h"
#include "timeline/ResourceTables.h"
#include "timeline/Sequence.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr float frameStep = 1.0f / 30.0f; // seconds of scene time per frame
constexpr float sceneSpan = 24.0f;         // seconds: burn1 to burn3

enum class Cube { Show, Full };

const char* const phaseNames[] = {"cube_ms", "depth_ms", "lit_ms", "shafts_ms", "composite_ms"};

bool loadShow(TestShow& show)
{
    show.state.renderer = std::make_shared<nolvar::ForwardRenderer>("data/shaders");
    for (const ProgramRow& row : programTable()) {
        const std::string vertex = std::string("data/shaders/") + row.vertex + ".glsl";
        const std::string fragment = std::string("data/shaders/") + row.fragment + ".glsl";
        const std::string name = row.name;
        if (name == "linear-depth" || name == "shaft" || name == "shaft-blit" || name == "cubemap")
            show.resources.programMap[name] = nolvar::Program::create(vertex.c_str(), fragment.c_str());
    }
    show.resources.meshMap["warehouse"] = nolvar::importScene("data/meshes/warehouse.fbx");
    show.resources.meshMap["cube"] = nolvar::importScene("data/meshes/cube.fbx");
    return show.resources.meshMap["warehouse"] && show.resources.meshMap["cube"];
}

double millisecondsOf(const std::function<void()>& phase)
{
    const auto start = std::chrono::steady_clock::now();
    phase();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void burnFrame(benchmark::State& state, Cube cube)
{
    if (!testgl::ensureContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    TestShow show;
    show.useViewport(static_cast<int>(state.range(0)));
    show.makeTargets();
    if (!loadShow(show)) {
        state.SkipWithError("data/meshes/warehouse.fbx or cube.fbx did not import");
        return;
    }
    BurnScene scene;
    scene.init();
    auto output = show.outputTexture();
    Sequence sequence;
    sequence.duration = 8.0f;
    scene.start(output, &sequence);
    scene.render(output, &sequence); // program builds and first uses stay out of the timing
    glFinish();

    std::array<double, 5> sums{};
    double faces = 0.0;
    double texels = 0.0;
    for (auto _ : state) {
        scene.time = std::fmod(scene.time + frameStep, sceneSpan);
        sequence.localTime = std::fmod(scene.time, 8.0f);
        if (cube == Cube::Full)
            scene.lampCubeDamage.invalidate();
        BurnScene::Frame frame;
        scene.prepareFrame(sequence, frame);
        const std::array<double, 5> phases = {
            millisecondsOf([&] { scene.drawLampCube(frame); }),
            millisecondsOf([&] { scene.drawCameraDistances(frame); }),
            millisecondsOf([&] { scene.drawLitPicture(); }),
            millisecondsOf([&] { scene.drawShafts(frame); }),
            millisecondsOf([&] { scene.composite(); }),
        };
        double total = 0.0;
        for (size_t i = 0; i < phases.size(); ++i) {
            sums[i] += phases[i];
            total += phases[i];
        }
        faces += scene.lampFacesDrawn;
        texels += static_cast<double>(scene.lampTexelsDrawn);
        state.SetIterationTime(total / 1000.0);
    }
    const double frames = static_cast<double>(state.iterations());
    for (size_t i = 0; i < sums.size(); ++i)
        state.counters[phaseNames[i]] = sums[i] / frames;
    state.counters["faces"] = faces / frames;
    state.counters["texels_M"] = texels / frames / 1e6;
}

} // namespace

BENCHMARK_CAPTURE(burnFrame, Show, Cube::Show)
    ->Arg(640)->Arg(1280)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_CAPTURE(burnFrame, FullCube, Cube::Full)
    ->Arg(640)->Arg(1280)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

BENCHMARK_MAIN();
