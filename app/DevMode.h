// The dev mode's main loop: the show in a resizable window against the real
// music, with the transport keys (DevControls.h), the HUD (DevHud.h) and live
// reload (LiveReload.h). A jump sets the show and the music to the same time.
// At the end of the show the picture stays black and the music pauses until
// a key jumps back. Live reload runs in a checkout only: an installed copy
// has no sources to edit.
#pragma once

#include "app/DevControls.h"
#include "app/LaunchOptions.h"

#include <string>

class Demo;
class DevHud;
class FrameTimes;
class LiveReload;
struct HudFrame;

class DevMode {
public:
    // F12 writes its frames into `frameFolder`.
    DevMode(Demo& demo, const LaunchOptions& options, std::string frameFolder = ".");
    // Runs until Escape or the window closes.
    void run();

private:
    bool handleEvents(DevHud& hud);
    void drawShowFrame();
    HudFrame hudFrame(const LiveReload& reload) const;
    void drawHud(DevHud& hud, const LiveReload& reload, const FrameTimes& times);
    void jump(double seconds);
    void act(DevAction action);
    ShowSpan currentSequenceSpan() const;
    void writeScreenshot() const;

    Demo& demo;
    LaunchOptions options;
    std::string frameFolder;
    DevTransport transport;
    bool quit = false;
    bool screenshotWanted = false;
};
