// The one application object: opens the window and context, loads every
// resource behind the loading screen, runs the main loop against the music
// clock and shuts down. Scenes, sequences and transitions reach the shared
// state (time, tracks, resources, render targets) through `Demo::instance`.
#pragma once

#include "app/DemoConfig.h"
#include "app/Viewport.h"
#include "timeline/DemoObject.h"
#include "timeline/DemoResources.h"
#include "timeline/Timeline.h"

#include <functional>
#include <memory>

namespace nolvar {
class ForwardRenderer;
class FrameBuffer;
class RenderBuffer;
class Texture;
} // namespace nolvar
class Loading;
class Music;
class PostProcess;
struct Pass;
class Sequence;
class ShowClock;
class SyncTracks;
class Transition;
class Window;

class Demo : public DemoObject {
public:
    static inline Demo* instance = nullptr;

    explicit Demo(DemoConfig* config);
    ~Demo() override;

    bool init() override;
    void run();
    void shutdown() override;
    // Sets the sync row from the clock, then renders one frame: 0, or -1
    // once the timeline has ended.
    int renderNextFrame();
    int renderFrame(); // 0, or -1 once the timeline has ended
    // Dispatches the events that have come due and updates what is active.
    void updateTimeline();
    void setViewport(int width, int height);

    // Frames are timed by `replacement` instead of the music (offline
    // rendering steps a clock of its own); nullptr restores the music.
    void setClock(ShowClock* replacement) { clock = replacement; }
    // Loads one resource row during init(); a tool may wrap
    // `resources.loadNext()` to time the loading stages.
    using LoadStep = std::function<void(DemoResources&)>;
    void setLoadStep(LoadStep step) { loadStep = std::move(step); }

    std::shared_ptr<nolvar::FrameBuffer> getFrameBuffer() const { return frameBuffer; }
    std::shared_ptr<nolvar::ForwardRenderer> getRenderer() const { return renderer; }
    Viewport getViewport() const { return viewport; }
    int getWindowWidth() const { return windowWidth; }
    int getWindowHeight() const { return windowHeight; }
    Window* getWindow() const { return window.get(); }
    Music* getMusic() const { return music.get(); }
    const DemoConfig* getConfig() const { return config; }

    float time = 0.0f;       // seconds of music since the timeline started
    float frameDelta = 0.0f; // seconds the music advanced since the previous frame
    std::unique_ptr<Music> music;
    std::unique_ptr<SyncTracks> sync;
    std::unique_ptr<Window> window;
    DemoResources resources;
    std::shared_ptr<nolvar::FrameBuffer> frameBuffer; // general offscreen framebuffer, depth attached
    std::shared_ptr<nolvar::RenderBuffer> depthBuffer; // viewport size, 32-bit depth
    std::shared_ptr<nolvar::Texture> sceneTexture;     // RGBA8, viewport size: the frame before the composite
    std::shared_ptr<nolvar::Texture> compositeTexture; // RGBA8, viewport size: composite output when FXAA is on
    std::shared_ptr<nolvar::ForwardRenderer> renderer;  // shared by the scenes; shaders from "data/shaders"

    std::unique_ptr<PostProcess> composite;
    Pass* compositePass = nullptr; // the composite's first pass, whose uniforms change every frame

    Sequence* current = nullptr; // on screen; during loading the first sequence appended
    Sequence* last = nullptr;    // the last sequence appended during loading
    TimelineEvents events;
    TimelineEvents::iterator nextEvent = events.end(); // first event not yet dispatched
    Transition* transition = nullptr; // in progress, or none
    Sequence* transitionTo = nullptr;
    Sequence* transitionFrom = nullptr;

private:
    bool openGraphics();
    void createRenderTargets();
    bool loadResources(Loading& loading);
    void dispatch(const TimelineEvent& event);
    void advanceClock();
    const ShowClock& showClock() const;

    DemoConfig* config;
    Viewport viewport;
    int windowWidth = 1280; // pixels
    int windowHeight = 720; // pixels
    bool haveMusicPosition = false;
    double previousMusicPosition = 0.0; // seconds
    ShowClock* clock = nullptr; // none: the music times the frames
    LoadStep loadStep;          // none: rows load without a wrapper
};
