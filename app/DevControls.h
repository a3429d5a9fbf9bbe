// What the dev mode's keys do, apart from any window: the key table, and the
// transport that turns an action at the current show time into a jump,
// a pause or a loop. The dev loop feeds it key presses and the clock; tests
// feed it a table.
#pragma once

#include <SDL_keycode.h>

#include <optional>
#include <vector>

enum class DevAction {
    None,
    TogglePause,   // Space
    Back,          // Left: 1 s back
    Forward,       // Right: 1 s on
    BackBars,      // Shift+Left: 8 s (4 bars) back
    ForwardBars,   // Shift+Right: 8 s on
    PreviousEvent, // PageUp
    NextEvent,     // PageDown
    ToggleLoop,    // L: loop the current sequence, or stop looping
    Rewind,        // Home: back to 0
    ToggleHud,     // F1
    Screenshot,    // F12
    Quit,          // Escape
};

DevAction devActionForKey(SDL_Keycode key, Uint16 modifiers);

// A span of show time, seconds.
struct ShowSpan {
    double from = 0.0;
    double to = 0.0;
};

class DevTransport {
public:
    // `eventTimes`: the timeline's event times in ascending order, seconds.
    explicit DevTransport(std::vector<double> eventTimes);

    // Applies `action` at show time `now` with `sequence` the span of the
    // sequence on screen; the time to jump to, when the action jumps.
    // Pause, loop and HUD actions change the transport's state.
    std::optional<double> apply(DevAction action, double now, const ShowSpan& sequence);
    // Where a loop sends the show from `now`: its start once `now` reached
    // its end (or lies before its start), else nothing.
    std::optional<double> wrap(double now) const;
    void setLoop(std::optional<ShowSpan> span) { loop = span; }

    bool paused = false;
    bool hud = true;
    std::optional<ShowSpan> loop;

private:
    std::vector<double> eventTimes; // seconds, ascending
};
