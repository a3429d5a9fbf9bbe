// The one application object: opens the window and context, loads every
// resource behind the loading screen, runs the main loop against the music
// clock and shuts down. It fills and owns the show's shared state, which it
// publishes to sequences, transitions, passes and scenes as
// `ShowState::instance`; its timeline bookkeeping stays private.
#pragma once

#include "app/DemoConfig.h"
#include "post/Composite.h"
#include "show/ShowState.h"
#include "timeline/DemoObject.h"
#include "timeline/DemoResources.h"
#include "timeline/Timeline.h"

#include <functional>
#include <memory>

namespace nolvar {
class PipelineWarmup;
}
class Loading;
class Music;
class Sequence;
class SyncTracks;
class Window;

class Demo : public DemoObject {
public:
    static inline Demo* instance = nullptr;

    explicit Demo(DemoConfig* config);
    ~Demo() override;

    bool init() override;
    void run();
    void shutdown() override;
    // One frame at `seconds` of show time: sets the sync row, advances the
    // show clock to it, dispatches the timeline events that came due,
    // renders what is on screen and composites it into the window. 0, or
    // -1 (nothing drawn) once the timeline has ended. The main loop calls it
    // with the music's position, offline tools with a clock of their own.
    int renderFrameAt(double seconds);
    // Jumps to `seconds` of show time (clamped to the show): the sync row,
    // the show clock, the timeline and the scenes are set as a run to that
    // time would have left them, without drawing. The next frame continues
    // from there with a delta of 0.
    void seek(double seconds);
    // Shows the chain that starts at `first` from its beginning: builds its
    // events and sets the show clock back to 0; false when the chain is
    // inconsistent.
    bool useTimeline(Sequence* first);
    void setViewport(int width, int height);

    // The clock the show runs against: the music's position, unless a test
    // or tool hands in a clock of its own (`seconds` read once a frame,
    // `seek` moved by the dev mode's jumps, after the music's).
    struct Clock {
        std::function<double()> seconds;
        std::function<void(double)> seek;
    };
    void setClock(Clock clock) { ownClock = std::move(clock); }
    double clockSeconds() const;
    void seekClock(double seconds);
    // The window's framebuffer is now `width` x `height` pixels: the picture
    // keeps its size and is scaled into the window, letterboxed.
    void resizeWindow(int width, int height);

    // Loads one resource row during init(); a tool may wrap
    // `resources.loadNext()` to time the loading stages.
    using LoadStep = std::function<void(DemoResources&)>;
    void setLoadStep(LoadStep step) { loadStep = std::move(step); }

    // Seconds the pipeline warm-up took at the end of loading.
    double getWarmupSeconds() const { return warmupSeconds; }

    const ShowState& getState() const { return state; }
    const Timeline& getTimeline() const { return timeline; }
    const DemoResources& getResources() const { return resources; }
    Viewport getViewport() const { return state.viewport; }
    int getWindowWidth() const { return presentWidth; }
    int getWindowHeight() const { return presentHeight; }
    Window* getWindow() const { return window.get(); }
    Music* getMusic() const { return music.get(); }
    const DemoConfig* getConfig() const { return config; }

private:
    bool openGraphics();
    void createRenderTargets();
    bool loadResources(Loading& loading, float share);
    bool buildComposite();
    bool warmPipelines(Loading& loading, nolvar::PipelineWarmup& warmup, float share);
    void advanceClock(double seconds);
    CompositeTracks compositeTracks() const;

    DemoConfig* config;
    ShowState state; // published as ShowState::instance once the context exists
    std::unique_ptr<Music> music;
    std::unique_ptr<SyncTracks> sync;
    std::unique_ptr<Window> window;
    DemoResources resources;
    Composite composite;
    Timeline timeline;
    bool haveClockPosition = false;
    double clockOrigin = 0.0; // clock reading, seconds, at which the show time was 0
    LoadStep loadStep;             // none: rows load without a wrapper
    Clock ownClock;                // empty: the music is the clock
    double warmupSeconds = 0.0;
    int presentWidth = 1280;       // pixels: the window the composite draws into
    int presentHeight = 720;       // pixels
};
