// The one application object: opens the window and context, loads every
// resource behind the loading screen, runs the main loop against the music
// clock and shuts down. Scenes, sequences and transitions reach the shared
// state (time, tracks, resources, render targets) through `Demo::instance`.
#pragma once

#include "app/DemoConfig.h"
#include "app/Viewport.h"
#include "timeline/DemoObject.h"

#include <memory>

class Music;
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
    int renderFrame(); // 0, or -1 once the timeline has ended
    void setViewport(int width, int height);

    Viewport getViewport() const { return viewport; }
    int getWindowWidth() const { return windowWidth; }
    int getWindowHeight() const { return windowHeight; }
    Window* getWindow() const { return window.get(); }
    Music* getMusic() const { return music.get(); }

    float time = 0.0f;       // seconds of music since the timeline started
    float frameDelta = 0.0f; // seconds the music advanced since the previous frame
    std::unique_ptr<SyncTracks> sync;

private:
    std::unique_ptr<Music> music;
    std::unique_ptr<Window> window;
    DemoConfig* config;
    Viewport viewport;
    int windowWidth = 1280;
    int windowHeight = 720;
    bool haveMusicPosition = false;
    double previousMusicPosition = 0.0; // seconds
};
