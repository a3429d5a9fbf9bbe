// Writing edited keys back into the sync tracks' text source: the shipped
// source read back unchanged, agreement with the compiled track files, a
// table of edits each checked on the exact text it gives, and the refusals.
#include "timeline/SyncTracks.h"
#include "timeline/TrackEditor.h"
#include "timeline/TrackSource.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// PROLUSA_SOURCE_DIR is a string literal joined to the path at compile time. The text source and
// the compiled per-track files both live in the source tree.
const std::string shippedSource = PROLUSA_SOURCE_DIR "/tools/content/tracks/sync.tracks";
const std::string compiledBase = PROLUSA_SOURCE_DIR "/data/tracks/sync";

// Binary mode reads line endings byte for byte, so write-back comparisons are exact. A file that
// cannot be opened yields an empty string, which the callers assert against.
std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Comments, odd spacing, a tab indent, a value written "1.0" and a last line
// without a line ending.
const std::string fixture = "# the fixture's header\n"
                            "track demo.flash\n"
                            "  0:1      0.5    linear    # the opening hit\n"
                            "  0:1+2    0.22   smooth\n"
                            "  0:2      0      step\n"
                            "\n"
                            "track room.lamp   # the lamp\n"
                            "\t4:1   1.0  step\n"
                            "  5:1      -1     linear";

// The parse is checked with EXPECT, so a failure is recorded but the caller still gets the source
// to keep going.
TrackSource parsed(const std::string& text)
{
    TrackSource source;
    std::string error;
    EXPECT_TRUE(source.parse(text, "f.tracks", error)) << error;
    return source;
}

// Splits on '\n' without keeping it. A trailing '\n' adds no empty last line, "a\n\nb" gives "a",
// "", "b", and empty text gives no lines. When no '\n' is left, find returns npos and min clamps
// it to the text's end.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The lines `after` lost from `before`, and those it gained, by a longest
// common subsequence of lines.
std::pair<std::vector<std::string>, std::vector<std::string>> lineDiff(const std::string& before, const std::string& after)
{
    // common[i][j] holds the length of the longest common subsequence of a[i..] and b[j..], so its
    // table is one larger than both inputs and fills from the end.
    const std::vector<std::string> a = linesOf(before);
    const std::vector<std::string> b = linesOf(after);
    std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    // `i-- > 0` counts from size−1 down to 0 without wrapping the unsigned index, and it skips the
    // loop when the input is empty.
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
    std::pair<std::vector<std::string>, std::vector<std::string>> diff;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (j == b.size() || (i < a.size() && common[i + 1][j] >= common[i][j + 1])) {
            diff.first.push_back(a[i++]);
        } else {
            diff.second.push_back(b[j++]);
        }
    }
    return diff;
}

// `text` with its one occurrence of `from` replaced by `to`.
std::string replacedOnce(const std::string& text, const std::string& from, const std::string& to)
{
    // Both checks fail the test when `from` is absent or appears twice, so a case cannot match
    // text in the wrong place. If it is absent, the text comes back unchanged.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
    return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
}

} // namespace

// Floats are compared exactly, so parsing the text must give the very floats stored in the
// compiled files.
TEST(TrackSource, ShippedSourceAgreesWithTheCompiledFilesAndWritesBackUnchanged)
{
    const std::string text = fileText(shippedSource);
    ASSERT_FALSE(text.empty());
    TrackSource source;
    std::string error;
    ASSERT_TRUE(source.parse(text, shippedSource, error)) << error;
    ASSERT_FALSE(source.trackNames().empty());
    TrackKeysByName shown;
    for (const std::string& name : source.trackNames()) {
        shown[name] = readTrackFile(compiledBase + "_" + name + ".track");
        ASSERT_FALSE(shown[name].empty()) << name;
        const std::vector<TrackKey> parsedKeys = source.keysOf(name);
        ASSERT_EQ(parsedKeys.size(), shown[name].size()) << name;
        for (std::size_t i = 0; i < parsedKeys.size(); ++i) {
            EXPECT_EQ(parsedKeys[i].row, shown[name][i].row) << name << " key " << i;
            EXPECT_EQ(parsedKeys[i].value, shown[name][i].value) << name << " key " << i;
            EXPECT_EQ(parsedKeys[i].type, shown[name][i].type) << name << " key " << i;
        }
    }
    std::string written;
    // Writing back the keys read from the compiled files, with no edits, must reproduce the source
    // byte for byte, including comments and spacing.
    ASSERT_TRUE(source.withKeys(shown, written, error)) << error;
    EXPECT_TRUE(written == text) << "the shipped source changed without an edit";
}

// Each case edits one track's keys and passes only that track to withKeys. The expected text is
// the fixture with one span replaced. Positions are BAR:BEAT+ROWS with 32 rows to a bar and 8 to a
// beat, so row 4 is 0:1+4, 40 is 1:2, 96 is 3:1 and 193 is 6:1+1.
TEST(TrackSource, EditsRewriteOnlyTheirLines)
{
    struct Case {
        const char* what;
        const char* track;
        void (*edit)(std::vector<TrackKey>& keys);
        std::string from; // the fixture's text that changes...
        std::string to;   // ...into this
    };
    const Case cases[] = {
        {"a value, shorter: the next column stays", "demo.flash", [](auto& k) { k[1].value = 0.3f; },
         "  0:1+2    0.22   smooth\n", "  0:1+2    0.3    smooth\n"},
        {"a value, longer: the comment stays in its column", "demo.flash", [](auto& k) { k[0].value = 0.125f; },
         "0.5    linear    # the", "0.125  linear    # the"},
        {"a value too long for its column: one space remains", "demo.flash", [](auto& k) { k[1].value = 0.123456f; },
         "  0:1+2    0.22   smooth\n", "  0:1+2    0.123456 smooth\n"},
        {"an interpolation", "demo.flash", [](auto& k) { k[0].type = 3; }, "linear    # the", "ramp      # the"},
        {"an interpolation: the value's own text \"1.0\" stays", "room.lamp", [](auto& k) { k[0].type = 1; },
         "\t4:1   1.0  step\n", "\t4:1   1.0  linear\n"},
        {"an insert between keys, laid out as the key before", "demo.flash",
         [](auto& k) { k.insert(k.begin() + 2, TrackKey{4, 0.1f, 1}); }, "  0:1+2    0.22   smooth\n",
         "  0:1+2    0.22   smooth\n  0:1+4    0.1    linear\n"},
        {"an insert after the last key, on a bar", "demo.flash", [](auto& k) { k.push_back(TrackKey{32, 1.0f, 0}); },
         "  0:2      0      step\n", "  0:2      0      step\n  1:1      1      step\n"},
        {"an insert before the first key, laid out as it", "room.lamp",
         [](auto& k) { k.insert(k.begin(), TrackKey{96, 0.5f, 2}); }, "\t4:1   1.0  step\n",
         "\t3:1   0.5  smooth\n\t4:1   1.0  step\n"},
        {"an insert after a last line without a line ending", "room.lamp",
         [](auto& k) { k.push_back(TrackKey{193, -2.5f, 0}); }, "  5:1      -1     linear",
         "  5:1      -1     linear\n  6:1+1    -2.5   step"},
        {"a delete", "demo.flash", [](auto& k) { k.erase(k.begin() + 1); }, "  0:1+2    0.22   smooth\n", ""},
        {"every key deleted: the track's line stays", "room.lamp", [](auto& k) { k.clear(); },
         "\t4:1   1.0  step\n  5:1      -1     linear", ""},
        {"a move by a row keeps the line and its comment", "demo.flash", [](auto& k) { k[0].row = 1; },
         "  0:1      0.5    linear    # the", "  0:1+1    0.5    linear    # the"},
        {"a move past the next key", "demo.flash", [](auto& k) { k.erase(k.begin()); k.insert(k.begin() + 1, TrackKey{3, 0.5f, 1}); },
         "  0:1      0.5    linear    # the opening hit\n  0:1+2    0.22   smooth\n",
         "  0:1+2    0.22   smooth\n  0:1+3    0.5    linear\n"},
        {"a new track goes at the end", "demo.extra", [](auto& k) { k = {TrackKey{0, 2.0f, 0}, TrackKey{40, -0.25f, 1}}; },
         "  5:1      -1     linear",
         "  5:1      -1     linear\n\ntrack demo.extra\n  0:1       2         step\n  1:2       -0.25     linear\n"},
    };
    // Parsed once and const. Every case starts from the fixture's keys because withKeys only
    // writes into `text`.
    const TrackSource source = parsed(fixture);
    for (const Case& c : cases) {
        std::vector<TrackKey> keys = source.keysOf(c.track);
        c.edit(keys);
        std::string text, error;
        ASSERT_TRUE(source.withKeys({{c.track, keys}}, text, error)) << c.what << ": " << error;
        EXPECT_EQ(text, replacedOnce(fixture, c.from, c.to)) << c.what;
        // The written text must parse again and hold as many keys as were passed in.
        EXPECT_EQ(parsed(text).keysOf(c.track).size(), keys.size()) << c.what << ": the result reads back";
    }
}

// Errors name the track and the offending row or type. A repeated row fails the same "comes after"
// rule as rows out of order.
TEST(TrackSource, RefusesKeysTheNotationCannotHold)
{
    const struct {
        const char* what;
        std::vector<TrackKey> keys;
        const char* error;
    } cases[] = {
        {"rows out of order", {{8, 1.0f, 0}, {4, 1.0f, 0}}, "track demo.flash: row 4 does not come after row 8"},
        {"a repeated row", {{8, 1.0f, 0}, {8, 2.0f, 0}}, "track demo.flash: row 8 does not come after row 8"},
        {"a negative row", {{-1, 1.0f, 0}}, "track demo.flash: row -1 is before the show's first row"},
        {"an unnamed interpolation", {{0, 1.0f, 4}}, "track demo.flash: the key at row 0 has interpolation type 4, which has no name"},
    };
    // Every case gives keys for "demo.flash" only, the track the expected errors name.
    const TrackSource source = parsed(fixture);
    for (const auto& c : cases) {
        std::string text, error;
        EXPECT_FALSE(source.withKeys({{"demo.flash", c.keys}}, text, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(TrackSource, ParseNamesTheLineOfTheFirstFault)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"  0:1 1 step\n", "f.tracks:1: a key before the first 'track' line"},
        {"track Demo.flash\n", "f.tracks:1: expected 'track group.parameter'"},
        {"track a.b\ntrack a.b\n", "f.tracks:2: track 'a.b' is defined twice"},
        {"track a.b\n  0:5 1 step\n", "f.tracks:2: beat 5 in '0:5' is not 1 to 4"},
        {"track a.b\n  0:1+x 1 step\n", "f.tracks:2: '0:1+x' is not a position (BAR:BEAT, BAR:BEAT+ROWS or a row)"},
        {"track a.b\n  99999999:1 1 step\n", "f.tracks:2: position '99999999:1' is beyond the last row a track can hold"},
        {"track a.b\n  0:1 one step\n", "f.tracks:2: 'one' is not a number"},
        {"track a.b\n  0:1 0x1p3 step\n", "f.tracks:2: '0x1p3' is not a number"},
        {"track a.b\n  0:1 1e39 step\n", "f.tracks:2: value '1e39' does not fit a 32-bit float"},
        {"track a.b\n  0:1 1 wobble\n", "f.tracks:2: interpolation 'wobble' is not one of step, linear, smooth, ramp"},
        {"track a.b\n  0:1 1\n", "f.tracks:2: a key needs a position, a value and an interpolation"},
        {"track a.b\n  0:2 1 step\n  # a comment\n  8 1 step\n", "f.tracks:4: row 8 does not come after row 8"},
    };
    for (const auto& c : cases) {
        TrackSource source;
        std::string error;
        EXPECT_FALSE(source.parse(c.text, "f.tracks", error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Bars count from 0 and beats from 1, so 260 = 8·32 + 4 is "8:1+4" and 31 = 3·8 + 7 is "0:4+7".
// Values print as written by hand: 0.22f comes back as "0.22", whole numbers drop the ".0", and
// very small values switch to exponent form.
TEST(TrackSource, NotationOfValuesAndPositions)
{
    EXPECT_EQ(trackNotation::positionText(0), "0:1");
    EXPECT_EQ(trackNotation::positionText(260), "8:1+4");
    EXPECT_EQ(trackNotation::positionText(31), "0:4+7");
    EXPECT_EQ(trackNotation::valueText(0.22f), "0.22");      // not 0.219999999
    EXPECT_EQ(trackNotation::valueText(-1.0f), "-1");
    EXPECT_EQ(trackNotation::valueText(16777216.0f), "16777216");
    EXPECT_EQ(trackNotation::valueText(1e-5f), "1e-05");
    EXPECT_EQ(trackNotation::valueText(1.0f / 3.0f), "0.33333334");
}

// Saving only keys 0 and 8 for "demo.flash" removes just the row 2 line. No ".saving" file is left
// behind afterwards.
TEST(TrackSource, SaveWritesTheFileAndNamesItOnFailure)
{
    TempDir dir;
    const std::string path = dir.write("sync.tracks", fixture);
    std::string error;
    ASSERT_TRUE(saveTrackSource(path, {{"demo.flash", {{0, 0.5f, 1}, {8, 0.0f, 0}}}}, error)) << error;
    EXPECT_EQ(fileText(path), replacedOnce(fixture, "  0:1+2    0.22   smooth\n", ""));
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));

    EXPECT_FALSE(saveTrackSource((dir.path() / "missing.tracks").string(), {}, error));
    EXPECT_EQ(error, "cannot read " + (dir.path() / "missing.tracks").string());

    // A source that does not parse is refused with the same "path:line:" error as a parse, and the
    // file is left exactly as it was.
    const std::string broken = dir.write("broken.tracks", "track a.b\n  0:9 1 step\n");
    EXPECT_FALSE(saveTrackSource(broken, {{"a.b", {}}}, error));
    EXPECT_EQ(error, broken + ":2: beat 9 in '0:9' is not 1 to 4");
    EXPECT_EQ(fileText(broken), "track a.b\n  0:9 1 step\n");
}

// Keys edited live (a value changed, a key inserted on a bar, one deleted)
// and saved into a copy of the shipped source: exactly those lines change.
TEST(TrackSource, ASaveAfterLiveEditsChangesOnlyTheirLines)
{
    // The source is parsed for names and keys, while the edits go through the compiled files, and
    // the save goes into a temporary copy.
    const std::string original = fileText(shippedSource);
    TempDir dir;
    const std::string copy = dir.write("sync.tracks", original);
    const TrackSource source = parsed(original);
    const std::string name = source.trackNames().front();
    const std::vector<TrackKey> keys = source.keysOf(name);
    ASSERT_GE(keys.size(), 3u);
    // Starts at the first bar after the first key's bar. For example, a first key at row 10 gives
    // 32. It then steps a bar at a time to one holding no key. It must come before the last key,
    // so the insert and the delete of that key touch separate lines.
    int bar = (keys.front().row / 32 + 1) * 32;
    for (; bar < keys.back().row; bar += 32) {
        if (std::none_of(keys.begin(), keys.end(), [&](const TrackKey& key) { return key.row == bar; }))
            break;
    }
    ASSERT_LT(bar, keys.back().row) << "no free bar in " << name;

    SyncTracks sync;
    sync.open(compiledBase.c_str());
    TrackEditor editor(sync);
    const float newValue = keys.front().value + 0.25f;
    ASSERT_TRUE(editor.setValue(name, keys.front().row, newValue));
    ASSERT_TRUE(editor.insertKey(name, bar));
    ASSERT_TRUE(editor.deleteKey(name, keys.back().row));
    // Cycling and then undoing leaves three edits to save: the value, the insert and the delete.
    ASSERT_TRUE(editor.cycleInterpolation(name, bar));
    ASSERT_TRUE(editor.undo()) << "the interpolation's cycle is taken back before the save";
    std::string error;
    ASSERT_TRUE(editor.save(copy, error)) << error;
    EXPECT_FALSE(editor.hasUnsavedChanges());

    const std::string saved = fileText(copy);
    const auto [lost, gained] = lineDiff(original, saved);
    using trackNotation::positionText;
    using trackNotation::valueText;
    // The changed value shows as one lost line and one gained line, the insert as one gained line,
    // and the delete as one lost line. Both lists follow file order, so the first key's line comes
    // first in each.
    ASSERT_EQ(lost.size(), 2u) << saved;
    ASSERT_EQ(gained.size(), 2u) << saved;
    EXPECT_NE(lost[0].find(positionText(keys.front().row)), std::string::npos) << lost[0];
    EXPECT_NE(gained[0].find(valueText(newValue)), std::string::npos) << gained[0];
    EXPECT_NE(gained[1].find(positionText(bar)), std::string::npos) << gained[1];
    EXPECT_NE(lost[1].find(positionText(keys.back().row)), std::string::npos) << lost[1];
    // One key was inserted and one deleted, so the count is unchanged.
    EXPECT_EQ(parsed(saved).keysOf(name).size(), keys.size()) << "one key in, one out";
    EXPECT_EQ(parsed(saved).keysOf(name)[0].value, newValue);
}
