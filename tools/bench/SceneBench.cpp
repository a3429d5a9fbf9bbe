// The scene benchmarks' shared show and phase clock.
#include "tools/bench/SceneBench.h"

#include "engine/scene/ForwardRenderer.h"
#include "show/ShaderFolder.h"

#include <chrono>
#include <memory>
#include <utility>

namespace {

// Wall time of one phase in milliseconds, on the steady clock so that changes to the system clock
// do not distort it. The glFinish waits until the GL work the phase queued is done, so that work
// is counted here and not in whatever runs next.
double millisecondsOf(const std::function<void()>& phase)
{
    const auto start = std::chrono::steady_clock::now();
    phase();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

bool openContext(benchmark::State& state)
{
    if (testgl::ensureContext())
        return true;
    state.SkipWithError("no OpenGL context");
    return false;
}

// Sets the picture width and then builds the show's targets, and gives the show's state a forward
// renderer loaded from the shader folder and the fixed step each frame advances.
SceneBench::SceneBench(int width, float frameDelta)
{
    show.useViewport(width);
    show.makeTargets();
    show.state.renderer = std::make_shared<nolvar::ForwardRenderer>(std::string(shaderFolder));
    show.state.frameDelta = frameDelta;
}

// The sequence's duration and local time are set before scene.start, because the scene receives a
// pointer to that sequence. The output texture is the one the show holds after the scene's init.
void SceneBench::start(IScene& scene, float duration, float localTime)
{
    scene.init();
    output = show.outputTexture();
    sequence.duration = duration;
    sequence.localTime = localTime;
    scene.start(output, &sequence);
}

void SceneBench::drawFirstFrame(IScene& scene)
{
    scene.render(output, &sequence);
    glFinish();
}

PhaseClock::PhaseClock(std::vector<const char*> counterNames)
    : names(std::move(counterNames)), sums(names.size(), 0.0)
{
}

void PhaseClock::timeFrame(benchmark::State& state, std::initializer_list<std::function<void()>> phases)
{
    double total = 0.0;
    size_t index = 0;
    for (const std::function<void()>& phase : phases) {
        const double milliseconds = millisecondsOf(phase);
        sums.at(index++) += milliseconds;
        total += milliseconds;
    }
    state.SetIterationTime(total / 1000.0);
}

// Each sum is divided by the iteration count, so a counter is that phase's mean per frame.
void PhaseClock::report(benchmark::State& state) const
{
    const double frames = static_cast<double>(state.iterations());
    for (size_t index = 0; index < names.size(); ++index)
        state.counters[names[index]] = sums[index] / frames;
}

// Both sums cover the same frames, so their ratio equals the ratio of the means. For example, sums
// of 300 ms and 200 ms give 1.5.
void PhaseClock::reportRatio(benchmark::State& state, const char* name, size_t numerator, size_t denominator) const
{
    state.counters[name] = sums.at(numerator) / sums.at(denominator);
}
