// What the dev mode costs: a jump to 128 s in the loaded show (the events
// up to there dispatched, the scenes told their clocks, then the frame there
// drawn), against drawing that frame alone; one HUD frame over the
// picture at 1280x720, with the sync tracks' header closed (as the HUD
// starts) and open (the track editor, its cursor on a key of the first
// track); and the whole dev frame, the show's frame and the HUD, with the
// editor closed and open. Every iteration ends with glFinish. Run from the
// repository root under xvfb-run.
#include "app/Demo.h"
#include "app/DevHud.h"
#include "app/MessageBox.h"
#include "app/Window.h"
#include "timeline/Sequence.h"
#include "timeline/SyncTracks.h"
#include "timeline/TrackEditor.h"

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

// The HUD at 128 s over the loaded show, its editor's cursor on the first
// track's first key from there (the value's drag field and the
// interpolation's button drawn), the header open or closed.
struct HudAt128 {
    explicit HudAt128(Demo& demo, bool tracks)
        : hud(demo.getWindow()->getHandle(), sequencesOf(demo.getTimeline()), {}, demo.getTimeline().endTime()),
          cursor(listTrackNames("data/tracks/sync")), editor(*demo.getState().sync),
          edit{*demo.getState().sync, cursor, editor, rowAt(128.0)}
    {
        if (tracks)
            hud.openTracks();
        for (const TrackKey& key : demo.getState().sync->editTrack(cursor.track())->keys) {
            if (key.row >= edit.row) {
                edit.row = key.row;
                break;
            }
        }
        frame.time = 128.0;
        frame.sequence = "fractal2";
        frame.reloadLog = &log;
    }
    void draw() { hud.draw(frame, times, edit); }

    static std::vector<HudSpan> sequencesOf(const Timeline& timeline)
    {
        std::vector<HudSpan> sequences;
        for (const Sequence* sequence = timeline.getFirst(); sequence; sequence = sequence->next)
            sequences.push_back({sequence->name, 0.0, 1.0});
        return sequences;
    }

    DevHud hud;
    TrackCursor cursor;
    TrackEditor editor;
    HudTracks edit;
    FrameTimes times;
    std::vector<std::string> log{"reload: data/shaders/x.glsl: 1 programs rebuilt"};
    HudFrame frame;
};

// One HUD frame over the picture; with `tracks` the sync tracks' header is
// open (eight plots and the track editor), else closed, as the HUD starts.
void BM_HudOverTheFrame(benchmark::State& state, bool tracks)
{
    Demo* demo = loadedShow();
    if (!demo)
        return state.SkipWithError("the show did not load");
    HudAt128 hud(*demo, tracks);
    for (auto _ : state) {
        hud.draw();
        glFinish();
    }
}
BENCHMARK_CAPTURE(BM_HudOverTheFrame, tracksClosed, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HudOverTheFrame, tracksOpen, true)->Unit(benchmark::kMillisecond);

// The dev mode's whole frame at 128 s: the show's frame, then the HUD.
void BM_DevFrame(benchmark::State& state, bool tracks)
{
    Demo* demo = loadedShow();
    if (!demo)
        return state.SkipWithError("the show did not load");
    demo->seek(128.0);
    HudAt128 hud(*demo, tracks);
    for (auto _ : state) {
        demo->renderFrameAt(128.0);
        hud.draw();
        glFinish();
    }
}
BENCHMARK_CAPTURE(BM_DevFrame, editorClosed, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DevFrame, editorOpen, true)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
