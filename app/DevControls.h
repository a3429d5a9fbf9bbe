// What the dev mode's keys do, apart from any window: the key table, and the
// transport that turns an action at the current show time into a jump,
// a pause or a loop; and, while the HUD's track editor is open, the tracker
// keys and the cursor they move over the tracks' rows. The dev loop feeds
// them key presses and the clock; tests feed them a table.
#pragma once

#include <SDL_keycode.h>

#include <optional>
#include <string>
#include <vector>

class TrackEditor;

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
    ToggleTracks,  // T: the HUD's track editor open / closed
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

// The keys of the HUD's track editor, as in a tracker; they take over the
// arrows while it is open (the other dev keys keep their meaning).
enum class TrackKeyAction {
    None,
    RowBack,            // Up: a row back
    RowOn,              // Down: a row on
    BeatBack,           // Shift+Up: a beat (8 rows) back
    BeatOn,             // Shift+Down
    PreviousTrack,      // Left
    NextTrack,          // Right
    EditValue,          // Enter: type the value of the key at the cursor (a new key when there is none)
    InsertKey,          // Insert
    DeleteKey,          // Delete
    CycleInterpolation, // I: step, linear, smooth, ramp, step...
    Step,               // 1
    Linear,             // 2
    Smooth,             // 3
    Ramp,               // 4
    MoveKeyBack,        // Ctrl+Up: the key at the cursor a row earlier, the cursor with it
    MoveKeyOn,          // Ctrl+Down
    MoveKeyBeatBack,    // Ctrl+Shift+Up: a beat earlier
    MoveKeyBeatOn,      // Ctrl+Shift+Down
    Undo,               // Ctrl+Z
    Redo,               // Ctrl+Y, Ctrl+Shift+Z
    Save,               // Ctrl+S
};

TrackKeyAction trackKeyActionForKey(SDL_Keycode key, Uint16 modifiers);

// The answers to the prompt that quitting with unsaved keys shows.
enum class QuitAnswer { None, Save, Discard, Cancel };

// The prompt's keys: S or Enter save and quit, D quits without saving,
// Escape or C goes back to the show.
QuitAnswer quitAnswerForKey(SDL_Keycode key);

// The row of show time `seconds` (16 a second): the cursor snaps to it. A
// hair of slack keeps a jump to a row on that row when the music clock
// lands a sample short of it.
int rowAt(double seconds);

// The track editor's cursor: the selected track (the row is the show's).
// apply() carries out a track key's edit at the cursor through a
// TrackEditor, and says where the cursor goes when it moves.
class TrackCursor {
public:
    explicit TrackCursor(std::vector<std::string> trackNames);

    // Applies `action` with the cursor at `row`; the row the cursor, and so
    // the show, goes to when the action moves it. EditValue and Save are the
    // caller's (they need typing and a file); here they do nothing.
    std::optional<int> apply(TrackKeyAction action, int row, TrackEditor& editor);

    const std::vector<std::string>& tracks() const { return names; }
    // The selected track's name; "" when there are no tracks.
    const std::string& track() const;
    int selected() const { return index; }
    void select(int track);

private:
    std::vector<std::string> names;
    int index = 0;
};
