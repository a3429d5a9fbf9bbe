// The dev mode's heads-up display, drawn with Dear ImGui over the finished
// frame (after the composite, so captures never show it): where the show
// stands (time, row, bar:beat, the sequence and transition on screen with
// their local times), frame times, a strip of the timeline that seeks where
// it is clicked, the sync tracks around the current time with a cursor, and
// the live reload's last failure or reloads. The tracks sit under a header
// that starts closed: the HUD then covers a strip of the picture. Open, the
// header is the track editor: every track's value at the cursor row, the
// selected one plotted around it with its keys around the cursor, a value
// dragged or typed there, buttons for the edits the keys make
// (DevControls.h); and when the dev mode is asked to quit with unsaved
// keys, the HUD asks whether to save them.
#pragma once

#include "app/DevControls.h"

#include <SDL.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

class SyncTracks;
class TrackCursor;
class TrackEditor;

// A named span of the timeline, seconds of show time.
struct HudSpan {
    std::string name;
    double from = 0.0;
    double to = 0.0;
};

// What one frame of the HUD shows.
struct HudFrame {
    double time = 0.0;          // seconds of show time
    std::string sequence;       // on screen, "" after the end
    double sequenceTime = 0.0;  // its local time, seconds
    std::string transition;     // in progress, or ""
    double transitionTime = 0.0; // its local time, seconds
    bool paused = false;
    bool looping = false;
    double loopFrom = 0.0;      // seconds
    double loopTo = 0.0;        // seconds
    std::string reloadFailure;  // diagnostics of the last failed reload, or ""
    const std::vector<std::string>* reloadLog = nullptr;
    std::string editStatus;     // the track editor's last word (a save, a refusal), or ""
    bool editFailed = false;    // editStatus reports a failure
    bool askingToQuit = false;  // quitting waits for the answer to the unsaved keys' prompt
};

// What the track editor works on in a frame: its cursor (the selected
// track; the row is the show's) and the edits.
struct HudTracks {
    SyncTracks& sync;
    TrackCursor& cursor;
    TrackEditor& editor;
    int row = 0;
};

// What the user asked of the HUD with the mouse in a frame.
struct HudRequests {
    std::optional<double> seek; // seconds: a click on the timeline strip
    std::optional<int> row;     // a click on a row of the track editor
    bool save = false;          // the editor's save button
    QuitAnswer quit = QuitAnswer::None;
};

// Frame times over the last second of wall time.
class FrameTimes {
public:
    void add(double seconds, double now); // a frame of `seconds`, ended at wall time `now`
    double last() const;                  // milliseconds
    double mean() const;                  // milliseconds
    double max() const;                   // milliseconds
    double framesPerSecond() const;

private:
    std::deque<std::pair<double, double>> frames; // (end, seconds), last second only
};

class DevHud {
public:
    DevHud(SDL_Window* window, std::vector<HudSpan> sequences, std::vector<HudSpan> transitions, double showEnd);
    ~DevHud();
    DevHud(const DevHud&) = delete;
    DevHud& operator=(const DevHud&) = delete;

    // Hands a window event to the HUD; true when the HUD takes it (a click
    // on it, typing into it), so the dev mode leaves it alone.
    bool handle(const SDL_Event& event);
    // Draws the HUD into the current framebuffer; what was clicked in it.
    HudRequests draw(const HudFrame& frame, const FrameTimes& times, HudTracks& tracks);
    // Opens the sync tracks' header at the next draw, as a click on it does.
    void openTracks();
    // Opens it when closed, closes it when open.
    void toggleTracks();
    // True while the track editor (the open header) takes the tracker keys.
    bool tracksOpen() const { return trackEditorShown; }
    // Starts typing a value for the key at the cursor, from `value`.
    void typeValue(float value);

private:
    std::optional<double> drawTimelineStrip(double time);
    void drawTracks(double time, HudTracks& tracks, HudRequests& requests);
    void drawEditButtons(HudTracks& tracks, HudRequests& requests);
    void drawSelectedPlot(double time, HudTracks& tracks);
    void drawKeyRows(HudTracks& tracks, HudRequests& requests);
    void drawValueAtCursor(HudTracks& tracks, float value);
    QuitAnswer drawQuitPrompt(const std::vector<std::string>& unsaved);

    std::vector<HudSpan> sequences;
    std::vector<HudSpan> transitions;
    double showEnd = 0.0; // seconds
    std::optional<bool> tracksOpening; // open or close the tracks' header at the next draw
    bool trackEditorShown = false; // the header was open at the last draw
    bool typing = false;           // a value is being typed at the cursor
    bool typingStarts = false;     // focus the value's field at the next draw
    int typingWait = 0;            // frames left for the field to take the keyboard
    char typed[32] = {};
    bool dragJoined = false;       // the drag under way has changed the value already
};

// The names of the sync tracks stored as "<basePath>_<name>.track" files.
std::vector<std::string> listTrackNames(const std::string& basePath);
