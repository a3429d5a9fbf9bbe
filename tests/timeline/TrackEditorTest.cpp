// The dev mode's key edits on a live track: a table of edit sequences, each
// checked on the keys and on the values the track then returns; which tracks
// count as unsaved through edits, undo, outside edits and a reload.
#include "timeline/SyncTracks.h"
#include "timeline/TrackEditor.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace trackInterpolation;

// Every case edits this track. Tracks writes it to a file named "sync_" + this name + ".track", so
// opening with the base path "sync" finds it, the same base + "_" + name + ".track" pattern the
// source test uses for the compiled files.
const std::string track = "a.b";
// 1 rising linearly to 3 over a bar, held (step) to 0, which eases in (smooth).
const std::vector<TrackKey> fixtureKeys = {{0, 1.0f, linear}, {16, 3.0f, step}, {32, 0.0f, smooth}};

// Each instance is a fresh temporary directory with two track files, and the files are written
// before open. The second track, "c.d", is only there so an outside edit can touch a track other
// than the edited one.
struct Tracks {
    Tracks()
    {
        writeTrackFile((dir.path() / "sync_a.b.track").string(), fixtureKeys);
        writeTrackFile((dir.path() / "sync_c.d.track").string(), {{0, 2.0f, step}});
        sync.open((dir.path() / "sync").string().c_str());
    }
    // Returns a copy of the live keys, so a case compares the keys after all its steps and cannot
    // change them.
    std::vector<TrackKey> keys() { return sync.editTrack(track)->keys; }

    TempDir dir;
    SyncTracks sync;
};

// Turns keys into one string so a mismatch prints whole key lists. std::to_string prints six
// decimals, so 2.5 becomes "2.500000" and values that differ only past the sixth decimal compare
// equal here.
std::string described(const std::vector<TrackKey>& keys)
{
    std::string text;
    for (const TrackKey& key : keys)
        text += "(" + std::to_string(key.row) + " " + std::to_string(key.value) + " " + std::to_string(key.type) + ")";
    return text;
}

// Inserts before the element now at index `at`. For example, index 1 in the fixture puts row 8
// between rows 0 and 16. The keys are taken by value, so the shared fixture stays untouched.
std::vector<TrackKey> withKey(std::vector<TrackKey> keys, std::size_t at, const TrackKey& key)
{
    keys.insert(keys.begin() + at, key);
    return keys;
}

std::vector<TrackKey> changed(std::vector<TrackKey> keys, std::size_t at, const TrackKey& key)
{
    keys[at] = key;
    return keys;
}

std::vector<TrackKey> without(std::vector<TrackKey> keys, std::size_t at)
{
    keys.erase(keys.begin() + at);
    return keys;
}

using Step = std::function<bool(TrackEditor&)>;

// Worked values for the probes: inserting at row 8 on the linear segment from 1 at row 0 to 3 at
// row 16 gives 1 + 2·8/16 = 2, and row 12 then gives 2.5. Cycling row 0 to smooth gives, at row 4,
// t = 0.25 and 3t² − 2t³ = 0.15625, so 1 + 2·0.15625 = 1.3125. Deleting row 16 leaves 1 to 0 over
// 32 rows, so row 8 is 0.75. Moving row 16 to row 20 makes row 16 equal 1 + 2·16/20 = 2.6.
TEST(TrackEditor, EditsUndoAndRedoOnTheValuesTheTrackReturns)
{
    struct Probe {
        double row;
        float value;
    };
    // `steps` and `results` run in parallel, one expected return per step. `keys` is the whole
    // track after the last step, and `probes` are curve values read back through the sync track.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<bool> results;
        std::vector<TrackKey> keys;
        std::vector<Probe> probes;
    };
    // Each helper captures its row and value by value, so a Step stays valid after the helper
    // returns and can be replayed in any case. The cases also show the cycle order step → linear →
    // smooth → ramp → step.
    auto insert = [](int row) { return Step([=](TrackEditor& e) { return e.insertKey(track, row); }); };
    auto value = [](int row, float v, bool merge = false) {
        return Step([=](TrackEditor& e) { return e.setValue(track, row, v, merge); });
    };
    auto cycle = [](int row) { return Step([=](TrackEditor& e) { return e.cycleInterpolation(track, row); }); };
    auto interpolation = [](int row, int type) {
        return Step([=](TrackEditor& e) { return e.setInterpolation(track, row, type); });
    };
    auto erase = [](int row) { return Step([=](TrackEditor& e) { return e.deleteKey(track, row); }); };
    auto move = [](int row, int rows) { return Step([=](TrackEditor& e) { return e.moveKey(track, row, rows); }); };
    const Step undo = [](TrackEditor& e) { return e.undo(); };
    const Step redo = [](TrackEditor& e) { return e.redo(); };
    const Step outside = [](TrackEditor& e) { e.setKeyFromOutside(track, {16, 7.0f, step}); return true; };

    const Case cases[] = {
        {"insert between keys takes the curve's value and the interpolation before", {insert(8)}, {true},
         withKey(fixtureKeys, 1, {8, 2.0f, linear}), {{8, 2.0f}, {12, 2.5f}}},
        {"insert after a step key holds its value", {insert(24)}, {true}, withKey(fixtureKeys, 2, {24, 3.0f, step}),
         {{24, 3.0f}, {28, 3.0f}}},
        {"insert past the last key", {insert(40)}, {true}, withKey(fixtureKeys, 3, {40, 0.0f, smooth}), {{40, 0.0f}}},
        {"insert onto a key or before row 0 is refused", {insert(16), insert(-1)}, {false, false}, fixtureKeys, {}},
        {"change a value: the curve into it follows", {value(16, 5.0f)}, {true},
         changed(fixtureKeys, 1, {16, 5.0f, step}), {{8, 3.0f}, {20, 5.0f}}},
        {"a value where no key is, a value not finite, the same value", {value(8, 1.0f), value(16, NAN), value(16, 3.0f)},
         {false, false, false}, fixtureKeys, {}},
        {"cycle linear to smooth", {cycle(0)}, {true}, changed(fixtureKeys, 0, {0, 1.0f, smooth}), {{4, 1.3125f}}},
        {"cycle step to linear, smooth to ramp", {cycle(16), cycle(32)}, {true, true},
         changed(changed(fixtureKeys, 1, {16, 3.0f, linear}), 2, {32, 0.0f, ramp}), {{24, 1.5f}}},
        {"cycle past ramp comes back to step", {cycle(32), cycle(32)}, {true, true},
         changed(fixtureKeys, 2, {32, 0.0f, step}), {}},
        {"set an interpolation; an unknown type is refused", {interpolation(0, step), interpolation(0, 4)},
         {true, false}, changed(fixtureKeys, 0, {0, 1.0f, step}), {{8, 1.0f}}},
        {"delete a key: its neighbours join", {erase(16), erase(8)}, {true, false}, without(fixtureKeys, 1),
         {{8, 0.75f}}},
        {"move a key by rows", {move(16, 4)}, {true}, changed(fixtureKeys, 1, {20, 3.0f, step}),
         {{16, 2.6f}, {20, 3.0f}}},
        {"move onto a key, before row 0 or by nothing is refused", {move(16, 16), move(0, -1), move(16, 0)},
         {false, false, false}, fixtureKeys, {}},
        {"undo an insert", {insert(8), undo}, {true, true}, fixtureKeys, {{8, 2.0f}}},
        {"undo a move puts the key back", {move(16, -4), undo}, {true, true}, fixtureKeys, {{12, 2.5f}}},
        {"undo a delete", {erase(32), undo}, {true, true}, fixtureKeys, {{40, 0.0f}}},
        {"undo then redo a move", {move(16, 4), undo, redo}, {true, true, true},
         changed(fixtureKeys, 1, {20, 3.0f, step}), {{20, 3.0f}}},
        {"two undos take back two edits; a third has nothing", {cycle(0), erase(32), undo, undo, undo},
         {true, true, true, true, false}, fixtureKeys, {}},
        {"redo with nothing undone", {insert(8), redo}, {true, false}, withKey(fixtureKeys, 1, {8, 2.0f, linear}), {}},
        {"undo after a new edit drops the redo", {value(16, 5.0f), undo, insert(8), redo}, {true, true, true, false},
         withKey(fixtureKeys, 1, {8, 2.0f, linear}), {{12, 2.5f}}},
        {"a drag is one edit: one undo takes it back", {value(16, 4.0f), value(16, 5.0f, true), value(16, 6.0f, true), undo},
         {true, true, true, true}, fixtureKeys, {}},
        {"changes not merged undo one by one", {value(16, 4.0f), value(16, 5.0f), undo}, {true, true, true},
         changed(fixtureKeys, 1, {16, 4.0f, step}), {}},
        {"a drag does not merge into another key's edit", {value(16, 4.0f), value(32, 1.0f, true), undo},
         {true, true, true}, changed(fixtureKeys, 1, {16, 4.0f, step}), {}},
        {"undo refused once the key was changed from outside", {value(16, 5.0f), outside, undo, redo},
         {true, true, false, false}, changed(fixtureKeys, 1, {16, 7.0f, step}), {{20, 7.0f}}},
    };
    // A new Tracks and editor per case, so files, undo history and unsaved state never carry over
    // from the case before.
    for (const Case& c : cases) {
        Tracks tracks;
        TrackEditor editor(tracks.sync);
        // Guards against a table row whose steps and expected results differ in count, which would
        // otherwise read past `results`.
        ASSERT_EQ(c.steps.size(), c.results.size()) << c.what;
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(c.steps[i](editor), c.results[i]) << c.what << ", step " << i;
        EXPECT_EQ(described(tracks.keys()), described(c.keys)) << c.what;
        for (const Probe& probe : c.probes)
            EXPECT_FLOAT_EQ(tracks.sync.getValueAt(track.c_str(), probe.row), probe.value) << c.what << " at row " << probe.row;
    }
}

// The key inserted at row 8 is removed behind the editor's back, so the history no longer matches
// the track. Undo is then refused, the history is emptied, and historyDropped names the track. The
// next successful edit clears that reason.
TEST(TrackEditor, HistoryThatNoLongerFitsIsDroppedWithAReason)
{
    Tracks tracks;
    TrackEditor editor(tracks.sync);
    ASSERT_TRUE(editor.insertKey(track, 8));
    ASSERT_TRUE(editor.deleteKeyFromOutside(track, 8));
    EXPECT_FALSE(editor.undo());
    EXPECT_FALSE(editor.canUndo());
    EXPECT_NE(editor.historyDropped().find("a.b"), std::string::npos) << editor.historyDropped();
    ASSERT_TRUE(editor.insertKey(track, 8));
    EXPECT_EQ(editor.historyDropped(), "");
}

// Unsaved means different from the keys last read. Undoing back to them clears the flag. The
// outside edit on "c.d" counts too, and unsavedTracks lists the tracks in the order shown, "a.b"
// then "c.d".
TEST(TrackEditor, UnsavedTracksThroughEditsUndoOutsideEditsAndAReload)
{
    Tracks tracks;
    TrackEditor editor(tracks.sync);
    EXPECT_FALSE(editor.hasUnsavedChanges());
    ASSERT_TRUE(editor.cycleInterpolation(track, 0));
    EXPECT_EQ(editor.unsavedTracks(), std::vector<std::string>{track});
    ASSERT_TRUE(editor.undo());
    EXPECT_FALSE(editor.hasUnsavedChanges()) << "undone back to the keys read";
    ASSERT_TRUE(editor.redo());
    editor.setKeyFromOutside("c.d", {4, 1.0f, linear});
    EXPECT_EQ(editor.unsavedTracks(), (std::vector<std::string>{track, "c.d"}));

    // Reloading reads the files again, so the keys return to the fixture and the redone edit, with
    // its undo history, is gone.
    ASSERT_TRUE(tracks.sync.reload());
    EXPECT_FALSE(editor.hasUnsavedChanges()) << "a reload reads the files: nothing is unsaved";
    EXPECT_EQ(described(tracks.keys()), described(fixtureKeys));
    EXPECT_FALSE(editor.undo()) << "the reload overwrote the edit";
}

} // namespace
