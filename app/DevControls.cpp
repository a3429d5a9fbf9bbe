// The dev mode's key table and transport: key presses become jumps, pauses
// and loops at the current show time.
#include "app/DevControls.h"

#include "timeline/TrackEditor.h"

#include <algorithm>
#include <cmath>

namespace {

const double stepSeconds = 1.0; // Left/Right
const double barsSeconds = 8.0; // Shift+Left/Right: 4 bars at 120 BPM
// An event this close before `now` counts as the one just passed, so that
// PageUp right after a jump to an event goes on to the one before it.
const double eventSlack = 0.25; // seconds
// The sync tracks' row rate; at 16 rows a second the 8 rows of a beat are half a second, i.e. 120
// BPM.
const double rowsPerSecond = 16.0;
const int rowsPerBeat = 8;
const double rowSlack = 0.01; // rows; a music sample is 0.00036 rows at 44.1 kHz

// Ctrl+Shift is tested first, so it wins over Ctrl or Shift alone; Up always means back.
TrackKeyAction arrowAction(bool up, bool shift, bool ctrl)
{
    if (ctrl && shift)
        return up ? TrackKeyAction::MoveKeyBeatBack : TrackKeyAction::MoveKeyBeatOn;
    if (ctrl)
        return up ? TrackKeyAction::MoveKeyBack : TrackKeyAction::MoveKeyOn;
    if (shift)
        return up ? TrackKeyAction::BeatBack : TrackKeyAction::BeatOn;
    return up ? TrackKeyAction::RowBack : TrackKeyAction::RowOn;
}

// Reached only with Ctrl held: Ctrl+Shift+Z and Ctrl+Y both redo, and any other Ctrl key does
// nothing.
TrackKeyAction commandAction(SDL_Keycode key, bool shift)
{
    switch (key) {
    case SDLK_z: return shift ? TrackKeyAction::Redo : TrackKeyAction::Undo;
    case SDLK_y: return TrackKeyAction::Redo;
    case SDLK_s: return TrackKeyAction::Save;
    default: return TrackKeyAction::None;
    }
}

} // namespace

// Only Shift is read, and only the arrows use it; Shift with any other key acts as the plain key.
DevAction devActionForKey(SDL_Keycode key, Uint16 modifiers)
{
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    switch (key) {
    case SDLK_SPACE: return DevAction::TogglePause;
    case SDLK_LEFT: return shift ? DevAction::BackBars : DevAction::Back;
    case SDLK_RIGHT: return shift ? DevAction::ForwardBars : DevAction::Forward;
    case SDLK_PAGEUP: return DevAction::PreviousEvent;
    case SDLK_PAGEDOWN: return DevAction::NextEvent;
    case SDLK_l: return DevAction::ToggleLoop;
    case SDLK_HOME: return DevAction::Rewind;
    case SDLK_F1: return DevAction::ToggleHud;
    case SDLK_t: return DevAction::ToggleTracks;
    case SDLK_F12: return DevAction::Screenshot;
    case SDLK_ESCAPE: return DevAction::Quit;
    default: return DevAction::None;
    }
}

DevTransport::DevTransport(std::vector<double> times) : eventTimes(std::move(times))
{
    // Sorted once here, because apply() finds events by binary search.
    std::sort(eventTimes.begin(), eventTimes.end());
}

// Toggles change state and give no time; jumps give the time to move to. Back steps stop at 0,
// while forward steps are not bounded here.
std::optional<double> DevTransport::apply(DevAction action, double now, const ShowSpan& sequence)
{
    switch (action) {
    case DevAction::TogglePause: paused = !paused; return std::nullopt;
    case DevAction::ToggleHud: hud = !hud; return std::nullopt;
    case DevAction::ToggleLoop:
        // Turning the loop on captures the span passed in now; turning it off forgets it.
        loop = loop ? std::nullopt : std::optional<ShowSpan>(sequence);
        return std::nullopt;
    case DevAction::Back: return std::max(0.0, now - stepSeconds);
    case DevAction::Forward: return now + stepSeconds;
    case DevAction::BackBars: return std::max(0.0, now - barsSeconds);
    case DevAction::ForwardBars: return now + barsSeconds;
    case DevAction::Rewind: return 0.0;
    case DevAction::PreviousEvent: {
        // With events at 10 and 20 s and now at 20.1, the search is for 19.85, finds 20, and the
        // one before it, 10, is the target; at 20.5 the target is 20. With no earlier event it
        // goes to 0.
        auto before = std::lower_bound(eventTimes.begin(), eventTimes.end(), now - eventSlack);
        return before == eventTimes.begin() ? 0.0 : *std::prev(before);
    }
    case DevAction::NextEvent: {
        // Strictly after `now`: at exactly 20 s the next event after 20 is chosen. Past the last
        // event there is no jump.
        auto after = std::upper_bound(eventTimes.begin(), eventTimes.end(), now);
        if (after == eventTimes.end())
            return std::nullopt;
        return *after;
    }
    default: return std::nullopt;
    }
}

std::optional<double> DevTransport::wrap(double now) const
{
    // The span is half-open: reaching `to`, or being before `from`, sends the show back to `from`;
    // without a loop there is no jump.
    if (loop && (now >= loop->to || now < loop->from))
        return loop->from;
    return std::nullopt;
}

TrackKeyAction trackKeyActionForKey(SDL_Keycode key, Uint16 modifiers)
{
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    // Up and Down are handled before the Ctrl test so that Ctrl with them moves keys; any other
    // key with Ctrl goes only to commandAction(), so Ctrl+Left does nothing.
    if (key == SDLK_UP || key == SDLK_DOWN)
        return arrowAction(key == SDLK_UP, shift, ctrl);
    if (ctrl)
        return commandAction(key, shift);
    switch (key) {
    case SDLK_LEFT: return TrackKeyAction::PreviousTrack;
    case SDLK_RIGHT: return TrackKeyAction::NextTrack;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return TrackKeyAction::EditValue;
    case SDLK_INSERT: return TrackKeyAction::InsertKey;
    case SDLK_DELETE: return TrackKeyAction::DeleteKey;
    case SDLK_i: return TrackKeyAction::CycleInterpolation;
    case SDLK_1: return TrackKeyAction::Step;
    case SDLK_2: return TrackKeyAction::Linear;
    case SDLK_3: return TrackKeyAction::Smooth;
    case SDLK_4: return TrackKeyAction::Ramp;
    default: return TrackKeyAction::None;
    }
}

QuitAnswer quitAnswerForKey(SDL_Keycode key)
{
    // Enter, like S, saves; Escape, like C, cancels the quit; other keys give no answer.
    switch (key) {
    case SDLK_s:
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return QuitAnswer::Save;
    case SDLK_d: return QuitAnswer::Discard;
    case SDLK_ESCAPE:
    case SDLK_c: return QuitAnswer::Cancel;
    default: return QuitAnswer::None;
    }
}

int rowAt(double seconds)
{
    // The slack absorbs a clock just short of a row: 2.4999 s is 39.9984 rows, plus 0.01 floors to
    // 40, where plain floor would give 39.
    return static_cast<int>(std::floor(seconds * rowsPerSecond + rowSlack));
}

TrackCursor::TrackCursor(std::vector<std::string> trackNames) : names(std::move(trackNames)) {}

const std::string& TrackCursor::track() const
{
    static const std::string none;
    // With no tracks this is a static empty string; otherwise `index` is kept in range by
    // select().
    return names.empty() ? none : names[index];
}

void TrackCursor::select(int track)
{
    const int count = static_cast<int>(names.size());
    // Wraps both ways: with 5 tracks, -1 gives (-1 + 5) % 5 = 4 and 5 gives 0.
    index = count == 0 ? 0 : ((track % count) + count) % count;
}

std::optional<int> TrackCursor::apply(TrackKeyAction action, int row, TrackEditor& editor)
{
    using namespace trackInterpolation;
    const std::string& name = track();
    // The cursor follows the key to row + rows only when the editor reports that the key moved;
    // otherwise it stays put.
    auto movedKey = [&](int rows) -> std::optional<int> {
        return editor.moveKey(name, row, rows) ? std::optional<int>(row + rows) : std::nullopt;
    };
    // Row and beat moves give the new cursor row, going back no lower than 0; track changes and
    // edits keep the row and give no value.
    switch (action) {
    case TrackKeyAction::RowBack: return std::max(0, row - 1);
    case TrackKeyAction::RowOn: return row + 1;
    case TrackKeyAction::BeatBack: return std::max(0, row - rowsPerBeat);
    case TrackKeyAction::BeatOn: return row + rowsPerBeat;
    case TrackKeyAction::PreviousTrack: select(index - 1); return std::nullopt;
    case TrackKeyAction::NextTrack: select(index + 1); return std::nullopt;
    case TrackKeyAction::InsertKey: editor.insertKey(name, row); return std::nullopt;
    case TrackKeyAction::DeleteKey: editor.deleteKey(name, row); return std::nullopt;
    case TrackKeyAction::CycleInterpolation: editor.cycleInterpolation(name, row); return std::nullopt;
    case TrackKeyAction::Step: editor.setInterpolation(name, row, step); return std::nullopt;
    case TrackKeyAction::Linear: editor.setInterpolation(name, row, linear); return std::nullopt;
    case TrackKeyAction::Smooth: editor.setInterpolation(name, row, smooth); return std::nullopt;
    case TrackKeyAction::Ramp: editor.setInterpolation(name, row, ramp); return std::nullopt;
    case TrackKeyAction::MoveKeyBack: return movedKey(-1);
    case TrackKeyAction::MoveKeyOn: return movedKey(1);
    case TrackKeyAction::MoveKeyBeatBack: return movedKey(-rowsPerBeat);
    case TrackKeyAction::MoveKeyBeatOn: return movedKey(rowsPerBeat);
    case TrackKeyAction::Undo: editor.undo(); return std::nullopt;
    case TrackKeyAction::Redo: editor.redo(); return std::nullopt;
    default: return std::nullopt;
    }
}
