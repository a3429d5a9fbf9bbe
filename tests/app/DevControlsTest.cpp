// The dev mode without a window: the command line, the key table, and what
// each transport action does at a given show time (jumps, pause, loop).
#include "app/DevControls.h"
#include "app/LaunchOptions.h"
#include "timeline/SyncTracks.h"
#include "timeline/TrackEditor.h"
#include "tests/support/TempDir.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(LaunchOptions, ParsesTheDevModeAndRefusesWhatItDoesNotKnow)
{
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
        std::string errorPart; // a piece of the error line, when refused
    };
    // --at, --paused and --rocket are refused without --dev, while --data is accepted without it;
    // an empty --data folder counts as none. --rocket takes an optional host:port whose port must
    // be a number from 1 to 65535, and a following option such as --mute is not read as its
    // address. -1 and 12s are refused as times, --loop needs its second time later, and a --size
    // of 0x0 is refused.
    const Case cases[] = {
        {{}, true, ""},
        {{"--dev"}, true, ""},
        {{"--dev", "--at", "128.5", "--loop", "40", "56", "--size", "960x540", "--mute"}, true, ""},
        {{"--help"}, true, ""},
        {{"--at", "10"}, false, "add --dev"},
        {{"--dev", "--at"}, false, "--at needs a time"},
        {{"--dev", "--at", "-1"}, false, "'-1'"},
        {{"--dev", "--at", "12s"}, false, "'12s'"},
        {{"--dev", "--loop", "56", "40"}, false, "second later"},
        {{"--dev", "--loop", "40"}, false, "--loop needs two times"},
        {{"--dev", "--size", "960"}, false, "WIDTHxHEIGHT"},
        {{"--dev", "--size", "0x0"}, false, "'0x0'"},
        {{"--fullscreen"}, false, "unknown option '--fullscreen'"},
        {{"--dev", "--rocket"}, true, ""},
        {{"--dev", "--rocket", "--mute"}, true, ""},
        {{"--dev", "--at", "120", "--paused"}, true, ""},
        {{"--paused"}, false, "add --dev"},
        {{"--dev", "--rocket", "editor.local:1339"}, true, ""},
        {{"--rocket"}, false, "add --dev"},
        {{"--dev", "--rocket", "localhost:0"}, false, "port from 1 to 65535, not 'localhost:0'"},
        {{"--dev", "--rocket", "localhost:http"}, false, "'localhost:http'"},
        {{"--data", "/opt/show"}, true, ""},
        {{"--dev", "--data", "../checkout", "--at", "3"}, true, ""},
        {{"--data"}, false, "--data needs a folder"},
        {{"--data", ""}, false, "--data needs a folder"},
    };
    for (const Case& c : cases) {
        LaunchOptions options;
        std::string error;
        // Each case gets fresh options and error; the error is checked only for refused lines, by
        // searching it for errorPart.
        EXPECT_EQ(parseLaunchOptions(c.arguments, options, error), c.accepted) << testing::PrintToString(c.arguments);
        if (!c.accepted) {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
    LaunchOptions options;
    std::string error;
    // One long line checked field by field: --loop 40 56 fills loopFrom and loopTo, --size 960x540
    // fills width and height, and rocket stays false when not given.
    ASSERT_TRUE(parseLaunchOptions(
        {"--dev", "--at", "128.5", "--loop", "40", "56", "--size", "960x540", "--mute", "--data", "../checkout"},
        options, error));
    EXPECT_EQ(options.dataFolder, "../checkout");
    EXPECT_TRUE(options.dev && options.loop && options.mute);
    EXPECT_EQ(options.at, 128.5);
    EXPECT_EQ(options.loopFrom, 40.0);
    EXPECT_EQ(options.loopTo, 56.0);
    EXPECT_EQ(options.width, 960);
    EXPECT_EQ(options.height, 540);
    EXPECT_FALSE(options.rocket);

    // --rocket without an address leaves rocketAddress empty; the second parse reuses the same
    // object and checks only the address it sets.
    LaunchOptions rocket;
    ASSERT_TRUE(parseLaunchOptions({"--dev", "--rocket", "--mute"}, rocket, error));
    EXPECT_TRUE(rocket.rocket && rocket.mute);
    EXPECT_EQ(rocket.rocketAddress, "");
    ASSERT_TRUE(parseLaunchOptions({"--dev", "--rocket", "10.0.0.2:1339"}, rocket, error));
    EXPECT_EQ(rocket.rocketAddress, "10.0.0.2:1339");
}

// A row of a key table: a key with its modifiers, and what it does.
template <typename Action>
struct KeyCase {
    SDL_Keycode key;
    // A mask of SDL_Keymod bits; the tables use both left and right variants to show that either
    // side counts.
    Uint16 modifiers;
    Action action;
};

TEST(DevKeys, EachKeyHasItsAction)
{
    // Shift turns the one-second jumps into bar jumps, on either side; a key with no row, such as
    // A, maps to None.
    const KeyCase<DevAction> cases[] = {
        {SDLK_SPACE, KMOD_NONE, DevAction::TogglePause},  {SDLK_LEFT, KMOD_NONE, DevAction::Back},
        {SDLK_RIGHT, KMOD_NONE, DevAction::Forward},      {SDLK_LEFT, KMOD_LSHIFT, DevAction::BackBars},
        {SDLK_RIGHT, KMOD_RSHIFT, DevAction::ForwardBars}, {SDLK_PAGEUP, KMOD_NONE, DevAction::PreviousEvent},
        {SDLK_PAGEDOWN, KMOD_NONE, DevAction::NextEvent}, {SDLK_l, KMOD_NONE, DevAction::ToggleLoop},
        {SDLK_HOME, KMOD_NONE, DevAction::Rewind},        {SDLK_F1, KMOD_NONE, DevAction::ToggleHud},
        {SDLK_F12, KMOD_NONE, DevAction::Screenshot},     {SDLK_ESCAPE, KMOD_NONE, DevAction::Quit},
        {SDLK_t, KMOD_NONE, DevAction::ToggleTracks},     {SDLK_a, KMOD_NONE, DevAction::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(devActionForKey(c.key, c.modifiers), c.action) << SDL_GetKeyName(c.key);
}

// Events of a small show: sequences cut at 16 and 40, a fade from 39 to 41.
const std::vector<double> events = {0.0, 16.0, 16.0, 39.0, 40.0, 40.0, 41.0, 56.0};
// The current sequence's span, 16 to 40, which the loop wraps within.
const ShowSpan room{16.0, 40.0};

TEST(DevTransport, JumpsFromTheCurrentTime)
{
    struct Case {
        DevAction action;
        double now;
        std::optional<double> target;
    };
    // Back and Forward move one second and the bar jumps move eight, stopping at 0. NextEvent
    // skips any event at the current time and has nothing past the last event at 56. ToggleHud
    // gives no jump.
    const Case cases[] = {
        {DevAction::Back, 20.0, 19.0},
        {DevAction::Back, 0.4, 0.0},
        {DevAction::Forward, 20.0, 21.0},
        {DevAction::BackBars, 20.0, 12.0},
        {DevAction::BackBars, 3.0, 0.0},
        {DevAction::ForwardBars, 20.0, 28.0},
        {DevAction::Rewind, 33.0, 0.0},
        {DevAction::NextEvent, 20.0, 39.0},
        {DevAction::NextEvent, 16.0, 39.0}, // the event at the current time is behind us
        {DevAction::NextEvent, 56.0, std::nullopt},
        {DevAction::PreviousEvent, 20.0, 16.0},
        {DevAction::PreviousEvent, 16.1, 0.0}, // just past an event: the one before it
        {DevAction::PreviousEvent, 10.0, 0.0},
        {DevAction::ToggleHud, 20.0, std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh transport per case, so no toggle carries over.
        DevTransport transport(events);
        EXPECT_EQ(transport.apply(c.action, c.now, room), c.target)
            << "action " << static_cast<int>(c.action) << " at " << c.now;
    }
}

TEST(DevTransport, PauseAndHudToggleAndTheLoopWrapsAroundTheCurrentSequence)
{
    // One transport serves the whole test, so each toggle carries into the next step; hud starts
    // on, since a single ToggleHud turns it off.
    DevTransport transport(events);
    transport.apply(DevAction::TogglePause, 20.0, room);
    EXPECT_TRUE(transport.paused);
    transport.apply(DevAction::TogglePause, 20.0, room);
    EXPECT_FALSE(transport.paused);
    transport.apply(DevAction::ToggleHud, 20.0, room);
    EXPECT_FALSE(transport.hud);

    EXPECT_EQ(transport.wrap(45.0), std::nullopt) << "no loop yet";
    transport.apply(DevAction::ToggleLoop, 20.0, room);
    ASSERT_TRUE(transport.loop);
    // With the loop on over 16..40, 39.9 is left alone, while 40.0, 40.7 and 3.0 all return 16,
    // the span's start.
    EXPECT_EQ(transport.wrap(39.9), std::nullopt);
    EXPECT_EQ(transport.wrap(40.0), 16.0) << "at its end the loop starts again";
    EXPECT_EQ(transport.wrap(40.7), 16.0);
    EXPECT_EQ(transport.wrap(3.0), 16.0) << "a jump before the loop comes back into it";
    transport.apply(DevAction::ToggleLoop, 20.0, room);
    EXPECT_EQ(transport.wrap(40.0), std::nullopt);
}

TEST(TrackKeys, TrackerKeysAndThePromptsKeys)
{
    using A = TrackKeyAction;
    // Shift moves the cursor by a beat, Ctrl moves the key under the cursor, and Ctrl with Shift
    // moves that key by a beat, with either side's modifier. Redo answers both Ctrl+Shift+Z and
    // Ctrl+Y. Unmodified S and Z, Ctrl+L, Space and Escape give None, leaving them to the dev key
    // table.
    const KeyCase<TrackKeyAction> cases[] = {
        {SDLK_UP, KMOD_NONE, A::RowBack},           {SDLK_DOWN, KMOD_NONE, A::RowOn},
        {SDLK_UP, KMOD_LSHIFT, A::BeatBack},        {SDLK_DOWN, KMOD_RSHIFT, A::BeatOn},
        {SDLK_UP, KMOD_LCTRL, A::MoveKeyBack},      {SDLK_DOWN, KMOD_RCTRL, A::MoveKeyOn},
        {SDLK_UP, KMOD_LCTRL | KMOD_LSHIFT, A::MoveKeyBeatBack},
        {SDLK_DOWN, KMOD_LCTRL | KMOD_LSHIFT, A::MoveKeyBeatOn},
        {SDLK_LEFT, KMOD_NONE, A::PreviousTrack},   {SDLK_RIGHT, KMOD_NONE, A::NextTrack},
        {SDLK_RETURN, KMOD_NONE, A::EditValue},     {SDLK_KP_ENTER, KMOD_NONE, A::EditValue},
        {SDLK_INSERT, KMOD_NONE, A::InsertKey},     {SDLK_DELETE, KMOD_NONE, A::DeleteKey},
        {SDLK_i, KMOD_NONE, A::CycleInterpolation}, {SDLK_1, KMOD_NONE, A::Step},
        {SDLK_2, KMOD_NONE, A::Linear},             {SDLK_3, KMOD_NONE, A::Smooth},
        {SDLK_4, KMOD_NONE, A::Ramp},               {SDLK_z, KMOD_LCTRL, A::Undo},
        {SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, A::Redo}, {SDLK_y, KMOD_RCTRL, A::Redo},
        {SDLK_s, KMOD_LCTRL, A::Save},              {SDLK_s, KMOD_NONE, A::None},
        {SDLK_z, KMOD_NONE, A::None},               {SDLK_SPACE, KMOD_NONE, A::None}, // the transport keeps Space
        {SDLK_ESCAPE, KMOD_NONE, A::None},          {SDLK_l, KMOD_LCTRL, A::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trackKeyActionForKey(c.key, c.modifiers), c.action) << SDL_GetKeyName(c.key) << " " << c.modifiers;

    // The quit prompt's answers: S or Return saves, D discards, Escape cancels, and any other key
    // is no answer.
    EXPECT_EQ(quitAnswerForKey(SDLK_s), QuitAnswer::Save);
    EXPECT_EQ(quitAnswerForKey(SDLK_RETURN), QuitAnswer::Save);
    EXPECT_EQ(quitAnswerForKey(SDLK_d), QuitAnswer::Discard);
    EXPECT_EQ(quitAnswerForKey(SDLK_ESCAPE), QuitAnswer::Cancel);
    EXPECT_EQ(quitAnswerForKey(SDLK_q), QuitAnswer::None);
}

TEST(TrackKeys, RowsSnapToTheMusicClock)
{
    // Sixteen rows a second, so 128 s is row 2048. At 44100 Hz a row is 2756.25 samples, so 2756
    // samples is a quarter sample short of row 1 yet still gives 1, while 2 ms before 1/16 s still
    // gives 0.
    EXPECT_EQ(rowAt(0.0), 0);
    EXPECT_EQ(rowAt(2756.0 / 44100.0), 1) << "a jump to row 1 lands a quarter sample short of it";
    EXPECT_EQ(rowAt(1.0 / 16.0 - 0.002), 0);
    EXPECT_EQ(rowAt(128.0), 2048);
}

// The cursor over two tracks, `a.b` keyed at rows 0 and 16: where each key
// sends the cursor and what it does to the keys.
TEST(TrackKeys, TheCursorMovesAndEditsTheSelectedTrack)
{
    TempDir dir;
    // Two keys, at rows 0 and 16, the one at 16 with interpolation type 0, which the cases take as
    // their starting point.
    writeTrackFile((dir.path() / "sync_a.b.track").string(), {{0, 1.0f, 1}, {16, 3.0f, 0}});
    struct Case {
        TrackKeyAction action;
        int row;
        std::optional<int> target;
        std::vector<int> keyRows; // a.b's after the action
        int interpolationAt16;
    };
    using A = TrackKeyAction;
    // BeatOn from 16 lands on 24, and MoveKeyBeatBack moves the key at 16 to 8. RowBack and
    // BeatBack stop at 0. A move where no key sits, or back from row 0, changes nothing and
    // returns no row. CycleInterpolation takes type 0 to 1, Ramp sets 3 and Smooth sets 2, and
    // Undo with no edit changes nothing.
    const Case cases[] = {
        {A::RowBack, 16, 15, {0, 16}, 0},       {A::RowBack, 0, 0, {0, 16}, 0},
        {A::RowOn, 16, 17, {0, 16}, 0},         {A::BeatBack, 5, 0, {0, 16}, 0},
        {A::BeatOn, 16, 24, {0, 16}, 0},        {A::InsertKey, 8, std::nullopt, {0, 8, 16}, 0},
        {A::DeleteKey, 16, std::nullopt, {0}, 0}, {A::MoveKeyOn, 16, 17, {0, 17}, 0},
        {A::MoveKeyBeatBack, 16, 8, {0, 8}, 0}, {A::MoveKeyBack, 10, std::nullopt, {0, 16}, 0}, // no key there
        {A::MoveKeyBack, 0, std::nullopt, {0, 16}, 0}, {A::CycleInterpolation, 16, std::nullopt, {0, 16}, 1},
        {A::Ramp, 16, std::nullopt, {0, 16}, 3},  {A::Smooth, 16, std::nullopt, {0, 16}, 2},
        {A::Undo, 16, std::nullopt, {0, 16}, 0},
    };
    for (const Case& c : cases) {
        // Every case reopens the tracks and builds its own editor and cursor, so each starts from
        // the file's keys at 0 and 16.
        SyncTracks sync;
        sync.open((dir.path() / "sync").string().c_str());
        TrackEditor editor(sync);
        TrackCursor cursor({"a.b", "c.d"});
        // target is the row the cursor moves to; an edit that moves nothing returns none.
        EXPECT_EQ(cursor.apply(c.action, c.row, editor), c.target) << static_cast<int>(c.action) << " at " << c.row;
        std::vector<int> rows;
        for (const TrackKey& key : sync.editTrack("a.b")->keys)
            rows.push_back(key.row);
        EXPECT_EQ(rows, c.keyRows) << static_cast<int>(c.action) << " at " << c.row;
        // Checked only when a key still sits at row 16; after DeleteKey or a move there is none.
        if (const std::optional<TrackKey> at16 = editor.keyAt("a.b", 16)) {
            EXPECT_EQ(at16->type, c.interpolationAt16) << static_cast<int>(c.action);
        }
    }

    // A cursor over three names with an unopened SyncTracks: only the selection moves, wrapping in
    // both directions, and an empty list selects the empty name.
    SyncTracks sync;
    TrackEditor editor(sync);
    TrackCursor cursor({"a.b", "c.d", "e.f"});
    EXPECT_EQ(cursor.track(), "a.b");
    cursor.apply(A::PreviousTrack, 0, editor);
    EXPECT_EQ(cursor.track(), "e.f") << "Left from the first track wraps to the last";
    cursor.apply(A::NextTrack, 0, editor);
    cursor.apply(A::NextTrack, 0, editor);
    EXPECT_EQ(cursor.track(), "c.d");
    EXPECT_EQ(TrackCursor({}).track(), "");
}

} // namespace
