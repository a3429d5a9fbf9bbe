// The dev mode's heads-up display, drawn with Dear ImGui over the finished
// frame (after the composite, so captures never show it): where the show
// stands (time, row, bar:beat, the sequence and transition on screen with
// their local times), frame times, a strip of the timeline that seeks where
// it is clicked, the sync tracks around the current time with a cursor, and
// the live reload's last failure or reloads. The tracks sit under a header
// that starts closed: the HUD then covers a strip of the picture, not a
// fifth of it, and on a software renderer it costs a third as much.
#pragma once

#include <SDL.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

class SyncTracks;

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
    DevHud(SDL_Window* window, std::vector<HudSpan> sequences, std::vector<HudSpan> transitions,
           std::vector<std::string> trackNames, double showEnd);
    ~DevHud();
    DevHud(const DevHud&) = delete;
    DevHud& operator=(const DevHud&) = delete;

    // Hands a window event to the HUD; true when the HUD takes it (a click
    // on it, typing into it), so the dev mode leaves it alone.
    bool handle(const SDL_Event& event);
    // Draws the HUD into the current framebuffer; the time to seek to when
    // the timeline strip was clicked.
    std::optional<double> draw(const HudFrame& frame, const FrameTimes& times, SyncTracks& sync);
    // Opens the sync tracks' header at the next draw, as a click on it does.
    void openTracks();

private:
    std::optional<double> drawTimelineStrip(double time);
    void drawTracks(double time, SyncTracks& sync);

    std::vector<HudSpan> sequences;
    std::vector<HudSpan> transitions;
    std::vector<std::string> trackNames;
    double showEnd = 0.0; // seconds
    bool tracksOpening = false; // open the tracks' header at the next draw
};

// The names of the sync tracks stored as "<basePath>_<name>.track" files.
std::vector<std::string> listTrackNames(const std::string& basePath);
