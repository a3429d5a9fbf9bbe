// What the scene benchmarks share: the show's state around one scene on the
// test context (a 16:9 picture of a given width, its targets, the forward
// renderer and a fixed frame step), the scene started on a sequence with its
// first frame drawn so that program builds and first uses stay out of the
// timing, and a clock for a frame's phases, each closed by glFinish so that
// its work is not counted in the next.
#pragma once

#include "tests/support/TestShow.h"
#include "timeline/IScene.h"
#include "timeline/Sequence.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <initializer_list>
#include <vector>

// True when the shared OpenGL context is there; otherwise the benchmark is
// skipped with the reason.
bool openContext(benchmark::State& state);

// The show published around one scene. Load the scene's resources into
// `show.resources` between construction and `start`.
class SceneBench {
public:
    // A picture `width` pixels wide, advancing `frameDelta` seconds a frame.
    SceneBench(int width, float frameDelta);

    // Initialises `scene` and starts it into `output` on `sequence`, which
    // lasts `duration` seconds and stands at `localTime`.
    void start(IScene& scene, float duration, float localTime = 0.0f);
    // Draws one frame of `scene` and waits for it.
    void drawFirstFrame(IScene& scene);

    TestShow show;
    Sequence sequence;
    TexturePtr output;
};

// The phases of a frame timed one after the other, summed over the run.
class PhaseClock {
public:
    // One counter name for each phase, in the order the phases run.
    explicit PhaseClock(std::vector<const char*> counterNames);

    // Runs `phases` in order, each closed by glFinish, and makes their sum
    // the iteration's time (the benchmark uses manual time).
    void timeFrame(benchmark::State& state, std::initializer_list<std::function<void()>> phases);
    // Each phase's mean in milliseconds, under its counter name.
    void report(benchmark::State& state) const;
    // The mean of phase `numerator` over the mean of phase `denominator`,
    // under `name`: a scene's work against the raw form of it, timed in
    // alternation in one run, so the machine's drift falls on both alike.
    void reportRatio(benchmark::State& state, const char* name, size_t numerator, size_t denominator) const;

private:
    std::vector<const char*> names;
    std::vector<double> sums; // milliseconds, per phase
};
