// What the dev mode costs: a jump to 128 s in the loaded show (the events
// up to there dispatched, the scenes told their clocks, then the frame there
// drawn), against drawing that frame alone; and one HUD frame over the
// picture at 1280x720, with the sync tracks' header closed (as the HUD
// starts) and open, against the frame without it. Every iteration ends
// with glFinish. Run from the repository root under xvfb-run.
#include "app/Demo.h"
#include "app/DevHud.h"
#include "app/MessageBox.h"
#include "app/Window.h"
#include "timeline/Sequence.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdio>

namespace {

Demo* loadedShow()
{
    static Demo* demo = [] {
        setMessageSink([](const char*, const char* text) { std::fprintf(stderr, "%s\n", text); });
        auto* show = new Demo(new DemoConfig(DemoConfig::offline(1280, 720)));
        return show->init() ? show : nullptr;
    }();
    return demo;
}

void BM_FrameAt128(benchmark::State& state)
{
    Demo* demo = loadedShow();
    if (!demo)
        return state.SkipWithError("the show did not load");
    demo->seek(128.0);
    for (auto _ : state) {
        demo->renderFrameAt(128.0);
        glFinish();
    }
}
BENCHMARK(BM_FrameAt128)->Unit(benchmark::kMillisecond);

void BM_SeekTo128AndDraw(benchmark::State& state)
{
    Demo* demo = loadedShow();
    if (!demo)
        return state.SkipWithError("the show did not load");
    for (auto _ : state) {
        demo->seek(0.0);
        demo->seek(128.0);
        demo->renderFrameAt(128.0);
        glFinish();
    }
}
BENCHMARK(BM_SeekTo128AndDraw)->Unit(benchmark::kMillisecond);

// One HUD frame over the picture; with `tracks` the sync tracks' header is
// open (eight plots), else closed, as the HUD starts.
void BM_HudOverTheFrame(benchmark::State& state, bool tracks)
{
    Demo* demo = loadedShow();
    if (!demo)
        return state.SkipWithError("the show did not load");
    const Timeline& timeline = demo->getTimeline();
    std::vector<HudSpan> sequences;
    for (const Sequence* sequence = timeline.getFirst(); sequence; sequence = sequence->next)
        sequences.push_back({sequence->name, 0.0, 1.0});
    DevHud hud(demo->getWindow()->getHandle(), sequences, {}, listTrackNames("data/tracks/sync"),
               timeline.endTime());
    if (tracks)
        hud.openTracks();
    FrameTimes times;
    std::vector<std::string> log{"reload: data/shaders/x.glsl: 1 programs rebuilt"};
    HudFrame frame;
    frame.time = 128.0;
    frame.sequence = "fractal2";
    frame.reloadLog = &log;
    for (auto _ : state) {
        hud.draw(frame, times, *demo->getState().sync);
        glFinish();
    }
}
BENCHMARK_CAPTURE(BM_HudOverTheFrame, tracksClosed, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HudOverTheFrame, tracksOpen, true)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
