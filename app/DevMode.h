// The dev mode's main loop: the show in a resizable window against the real
// music, with the transport keys (DevControls.h), the HUD (DevHud.h) and its
// track editor, live reload (LiveReload.h) and, with --rocket, a sync editor
// (RocketClient.h). Keys edited in the HUD or in the sync editor apply live
// (TrackEditor.h); Ctrl+S in the HUD or the editor's save writes them into
// the tracks' source, and quitting with keys unsaved asks first, in the HUD.
// A jump sets the show and the music to the same time.
// At the end of the show the picture stays black and the music pauses until
// a key jumps back. Live reload runs in a checkout only: an installed copy
// has no sources to edit.
#pragma once

#include "app/DevControls.h"
#include "app/LaunchOptions.h"
#include "timeline/TrackEditor.h"

#include <string>

class Demo;
class DevHud;
class FrameTimes;
class LiveReload;
class RocketClient;
struct RocketAction;
struct HudFrame;
struct HudRequests;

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
    void editTracks(TrackKeyAction action, DevHud& hud);
    void askToQuit();
    void answerQuit(QuitAnswer answer);
    void followRequests(const HudRequests& requests);
    int cursorRow() const;
    ShowSpan currentSequenceSpan() const;
    void writeScreenshot() const;
    void followEditor(RocketClient& editor);
    void applyEditorAction(RocketClient& editor, const RocketAction& action);
    bool saveTracks();
    void reportUnsaved() const;

    Demo& demo;
    LaunchOptions options;
    std::string frameFolder;
    DevTransport transport;
    bool quit = false;
    bool screenshotWanted = false;
    TrackEditor trackEditor;
    TrackCursor trackCursor;
    std::string editStatus; // the last save's line, for the HUD
    bool editFailed = false;
    bool askingToQuit = false; // the unsaved keys' prompt is up
};
