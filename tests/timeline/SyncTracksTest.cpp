// Sync tracks: key search, interpolation between keys, the track file format
// (reading, writing, short files), lazy loading and the name-pointer cache.
#include "timeline/SyncTracks.h"
#include "timeline/TrackFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Little-endian bytes assembled by hand, independent of the code under test.
std::string int32Bytes(int32_t value)
{
    // The bit_cast gives unsigned bits so the shifts are well defined; the lowest byte comes
    // first, e.g. -1 gives FF FF FF FF and 3 gives 03 00 00 00.
    const auto bits = std::bit_cast<uint32_t>(value);
    return {char(bits & 0xFF), char(bits >> 8 & 0xFF), char(bits >> 16 & 0xFF), char(bits >> 24 & 0xFF)};
}

std::string keyBytes(int32_t row, float value, signed char type)
{
    // A key is 9 bytes: the row, the float's bit pattern as an int32, then one type byte.
    return int32Bytes(row) + int32Bytes(std::bit_cast<int32_t>(value)) + std::string(1, char(type));
}

std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file in binary; a missing file gives an empty string.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int lineCount(const std::string& text)
{
    // Counts '\n' characters, so one message ending in a newline counts as 1.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

Track trackOf(std::vector<TrackKey> keys)
{
    return Track{"test", std::move(keys)};
}

} // namespace

TEST(Track, ValueAtInterpolatesBetweenKeys)
{
    const std::vector<TrackKey> linearThenStep = {{0, 1.0f, 1}, {16, 3.0f, 0}};
    const std::vector<TrackKey> smoothThenStep = {{0, 1.0f, 2}, {16, 3.0f, 0}};
    const std::vector<TrackKey> rampThenStep = {{0, 1.0f, 3}, {16, 3.0f, 0}};
    const std::vector<TrackKey> stepThenLinear = {{0, 5.0f, 0}, {10, 7.0f, 1}, {20, 9.0f, 0}};
    const std::vector<TrackKey> threeLinear = {{0, 0.0f, 1}, {10, 10.0f, 1}, {20, 0.0f, 1}};
    const std::vector<TrackKey> negativeRows = {{-10, 0.0f, 0}, {0, 5.0f, 1}, {10, 15.0f, 1}};
    const std::vector<TrackKey> fromRowTen = {{10, 4.0f, 1}, {20, 6.0f, 1}};
    const std::vector<TrackKey> single = {{5, 2.5f, 1}};
    struct Case {
        const char* what;
        std::vector<TrackKey> keys;
        double row;
        float expected;
    };
    // Worked values for keys 0→16 and values 1→3: linear at row 8 gives t = 0.5 and 2.0; smooth at
    // row 4 gives 0.25² × (3 − 0.5) = 0.15625 and 1.3125; ramp at row 4 gives 0.25² and 1.125. Row
    // −0.5 floors to −1, which lies on the step key at −10. An unknown type yields 0 between keys,
    // yet past the last key the last value still holds.
    const Case cases[] = {
        {"linear midway", linearThenStep, 8.0, 2.0f},
        {"linear, fraction rounded to float", linearThenStep, 15.99, 2.99875f},
        {"linear, fractional row inside the first row", linearThenStep, 0.5, 1.0625f},
        {"at the last key", linearThenStep, 16.0, 3.0f},
        {"past the last key", linearThenStep, 1000.0, 3.0f},
        {"before the first key", linearThenStep, -1.0, 1.0f},
        {"at the first key", linearThenStep, 0.0, 1.0f},
        {"smooth at a quarter", smoothThenStep, 4.0, 1.3125f},
        {"smooth midway", smoothThenStep, 8.0, 2.0f},
        {"ramp at a quarter", rampThenStep, 4.0, 1.125f},
        {"ramp midway", rampThenStep, 8.0, 1.5f},
        {"step holds at its own row", stepThenLinear, 0.0, 5.0f},
        {"step holds just before the next row", stepThenLinear, 9.999, 5.0f},
        {"step gives way at the next row", stepThenLinear, 10.0, 7.0f},
        {"second segment", threeLinear, 15.0, 5.0f},
        {"first segment", threeLinear, 2.5, 2.5f},
        {"negative row floors down to the step key", negativeRows, -0.5, 0.0f},
        {"negative rows interpolate", negativeRows, 5.0, 10.0f},
        {"between rows before the first key", fromRowTen, 9.5, 4.0f},
        {"single key before", single, 0.0, 2.5f},
        {"single key after", single, 99.0, 2.5f},
        {"no keys", {}, 0.0, 0.0f},
        {"no keys, later row", {}, 123.4, 0.0f},
        {"unknown type 4", {{0, 1.0f, 4}, {16, 3.0f, 0}}, 8.0, 0.0f},
        {"negative type", {{0, 1.0f, -1}, {16, 3.0f, 0}}, 8.0, 0.0f},
        {"unknown type still clamps past the end", {{0, 1.0f, 4}, {16, 3.0f, 0}}, 20.0, 3.0f},
    };
    // EXPECT_EQ compares floats exactly, so each expected value must be exactly what the float
    // arithmetic produces.
    for (const Case& c : cases)
        EXPECT_EQ(trackOf(c.keys).valueAt(c.row), c.expected) << c.what << " at row " << c.row;
}

TEST(Track, FindKeyReturnsIndexOrComplementOfInsertionPoint)
{
    const Track track = trackOf({{2, 0.0f, 0}, {5, 0.0f, 0}, {9, 0.0f, 0}, {14, 0.0f, 0}});
    struct Case {
        int row;
        int expected;
    };
    // A present row gives its index, and an absent row gives −(insertion point) − 1. For example,
    // row 3 would go at index 1 and gives −2, and INT_MAX would go after all four keys and gives
    // −5.
    const Case cases[] = {
        {2, 0}, {5, 1}, {9, 2}, {14, 3}, {INT_MIN, -1}, {1, -1}, {3, -2}, {6, -3}, {13, -4}, {15, -5}, {INT_MAX, -5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(track.findKey(c.row), c.expected) << "row " << c.row;
    EXPECT_EQ(trackOf({}).findKey(0), -1);
}

class TrackFileTest : public testing::Test {
protected:
    // The base path under which tracks of this test live.
    std::string base() const { return (dir.path() / "sync").string(); }
    // For "demo.flash" this gives "<dir>/sync_demo.flash.track", the name SyncTracks looks up
    // under the base.
    std::string trackPath(const std::string& name) const { return base() + "_" + name + ".track"; }

    TempDir dir;
};

TEST_F(TrackFileTest, WriterProducesTheLittleEndianLayout)
{
    const std::string path = trackPath("demo.flash");
    // The type −2 must be stored as a single signed byte; the expected size is a 4-byte count plus
    // 9 bytes for each of the 3 keys.
    ASSERT_TRUE(writeTrackFile(path, {{0, 1.0f, 1}, {16, -3.5f, 0}, {300000, 0.25f, -2}}));
    const std::string expected =
        int32Bytes(3) + keyBytes(0, 1.0f, 1) + keyBytes(16, -3.5f, 0) + keyBytes(300000, 0.25f, -2);
    EXPECT_EQ(expected.size(), 4u + 9u * 3u);
    EXPECT_EQ(fileBytes(path), expected);
}

TEST_F(TrackFileTest, WriterRefusesKeysTheFormatCannotHold)
{
    struct Case {
        const char* what;
        std::vector<TrackKey> keys;
    };
    const Case cases[] = {
        {"rows out of order", {{5, 0.0f, 1}, {3, 0.0f, 1}}},
        {"repeated row", {{5, 0.0f, 1}, {5, 1.0f, 1}}},
        {"type above a signed byte", {{0, 0.0f, 128}}},
        {"type below a signed byte", {{0, 0.0f, -129}}},
    };
    // Rows must strictly increase and the type must fit −128…127; each refusal must print exactly
    // one line naming the path and must leave no file behind.
    for (const Case& c : cases) {
        const std::string path = trackPath("refused");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(writeTrackFile(path, c.keys)) << c.what;
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lineCount(errors), 1) << c.what << ": " << errors;
        EXPECT_NE(errors.find(path), std::string::npos) << c.what << ": " << errors;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
    testing::internal::CaptureStderr();
    // The writer does not create folders, so a path in a folder that does not exist fails, again
    // with one line.
    EXPECT_FALSE(writeTrackFile((dir.path() / "no-such-dir" / "x.track").string(), {}));
    EXPECT_EQ(lineCount(testing::internal::GetCapturedStderr()), 1);
}

TEST_F(TrackFileTest, ReaderTakesTheLayoutAndSignExtendsTheType)
{
    // The type byte FF must come back as −1 (sign-extended); rows −4 and 70000 check all four row
    // bytes.
    dir.write("sync_a.track", int32Bytes(2) + keyBytes(-4, 0.5f, -1) + keyBytes(70000, 1e6f, 3));
    TrackSet set(base());
    testing::internal::CaptureStderr();
    const Track* track = set.getTrack("a");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(track->keys.size(), 2u);
    EXPECT_EQ(track->keys[0].row, -4);
    EXPECT_EQ(track->keys[0].value, 0.5f);
    EXPECT_EQ(track->keys[0].type, -1);
    EXPECT_EQ(track->keys[1].row, 70000);
    EXPECT_EQ(track->keys[1].value, 1e6f);
    EXPECT_EQ(track->keys[1].type, 3);
}

TEST_F(TrackFileTest, WrittenTrackReadsBackThroughSyncTracks)
{
    ASSERT_TRUE(writeTrackFile(trackPath("demo.flash"), {{0, 1.0f, 1}, {16, 3.0f, 0}}));
    SyncTracks sync;
    ASSERT_TRUE(sync.open(base().c_str()));
    struct Case {
        double row;
        float expected;
    };
    // These are the same rows and values as the in-memory Track cases, now read from the file
    // written above via setRow.
    for (const Case c : {Case{8.0, 2.0f}, Case{15.99, 2.99875f}, Case{16.0, 3.0f}, Case{-1.0, 1.0f}}) {
        sync.setRow(c.row);
        EXPECT_EQ(sync.getValue("demo.flash"), c.expected) << "row " << c.row;
    }
}

TEST_F(TrackFileTest, MissingUnreadableAndEmptyTracksReadZeroSilently)
{
    dir.write("sync_empty.track", int32Bytes(0));
    // A folder named like a track file stands in for a file that cannot be read.
    std::filesystem::create_directories(dir.path() / "sync_folder.track");
    SyncTracks sync;
    ASSERT_TRUE(sync.open(base().c_str()));
    testing::internal::CaptureStderr();
    for (double row : {-5.0, 0.0, 7.5, 4000.0}) {
        sync.setRow(row);
        EXPECT_EQ(sync.getValue("missing"), 0.0f) << "row " << row;
        EXPECT_EQ(sync.getValue("empty"), 0.0f) << "row " << row;
        EXPECT_EQ(sync.getValue("folder"), 0.0f) << "row " << row;
    }
    // Unlike a short or oversized file, these three cases must print nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A file far larger than any track is damage: it is not read (this one is
// sparse, so nothing is written or read).
TEST_F(TrackFileTest, AFileLargerThanAnyTrackIsNotRead)
{
    const std::string path = dir.write("sync_huge.track", int32Bytes(2) + keyBytes(0, 1.0f, 0));
    // Extending the file with resize_file leaves it sparse; the expected message reports the limit
    // plus one byte as 17 MiB.
    std::filesystem::resize_file(path, trackFile::largestFile + 1);
    TrackSet set(base());
    testing::internal::CaptureStderr();
    const Track* track = set.getTrack("huge");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "readTrackFile: " + path + " holds 17 MiB, more than a track file may (16 MiB); no keys\n");
    EXPECT_TRUE(track->keys.empty());
}

TEST_F(TrackFileTest, ShortFileKeepsWholeKeysAndWarnsOnce)
{
    const std::string twoKeys = keyBytes(0, 1.0f, 1) + keyBytes(16, 3.0f, 0);
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t keptKeys;
    };
    // Keys are 9 bytes each. A 4-byte count followed by 17 bytes holds one whole key and 8 bytes
    // of the next, so only one key is kept. A negative count keeps no keys even though whole keys
    // follow it.
    const Case cases[] = {
        {"half a third key", int32Bytes(3) + twoKeys + keyBytes(32, 9.0f, 0).substr(0, 5), 2},
        {"count far beyond the file", int32Bytes(INT_MAX) + twoKeys, 2},
        {"one byte short of the second key", int32Bytes(2) + twoKeys.substr(0, 17), 1},
        {"count but no keys", int32Bytes(4), 0},
        {"negative count", int32Bytes(-1) + twoKeys, 0},
        {"too short for the count", std::string("\x02\x00", 2), 0},
        {"empty file", "", 0},
    };
    int fileNumber = 0;
    for (const Case& c : cases) {
        // Each case gets its own file name so that no two cases read the same file.
        const std::string name = "short" + std::to_string(fileNumber++);
        const std::string path = dir.write("sync_" + name + ".track", c.bytes);
        TrackSet set(base());
        testing::internal::CaptureStderr();
        const Track* track = set.getTrack(name.c_str());
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lineCount(errors), 1) << c.what << ": " << errors;
        EXPECT_NE(errors.find(path), std::string::npos) << c.what << ": " << errors;
        ASSERT_EQ(track->keys.size(), c.keptKeys) << c.what;
        if (c.keptKeys > 0) {
            // Two kept keys give linear 1→3 at row 8, which is 2.0; one kept key holds its value
            // of 1.0.
            EXPECT_EQ(track->valueAt(8.0), c.keptKeys == 2 ? 2.0f : 1.0f) << c.what;
        }
    }
}

TEST_F(TrackFileTest, EqualNamesReachOneTrackLoadedOnce)
{
    ASSERT_TRUE(writeTrackFile(trackPath("demo.flash"), {{0, 1.0f, 1}, {16, 3.0f, 0}}));
    const char first[] = "demo.flash";
    const char second[] = "demo.flash";
    // The two names are separate arrays with equal contents, so the lookup must compare
    // characters, not pointers.
    ASSERT_NE(static_cast<const void*>(first), static_cast<const void*>(second));

    SyncTracks sync;
    ASSERT_TRUE(sync.open(base().c_str()));
    sync.setRow(8.0);
    EXPECT_EQ(sync.getValue(first), 2.0f);
    // The file is read once: a new file under the same name changes nothing.
    ASSERT_TRUE(writeTrackFile(trackPath("demo.flash"), {{0, 50.0f, 0}}));
    EXPECT_EQ(sync.getValue(second), 2.0f);
    sync.setRow(4.0);
    // At row 4 the first file's keys give 1 + 2 × 0.25 = 1.5, so the rewritten single key (value
    // 50) is still unseen.
    EXPECT_EQ(sync.getValue(first), 1.5f);
    EXPECT_EQ(sync.getValue(second), 1.5f);

    // A new set reads the rewritten file; here only the identity of the returned track is checked.
    TrackSet set(base());
    const Track* track = set.getTrack(first);
    EXPECT_EQ(set.getTrack(second), track);
    EXPECT_EQ(set.getTrack(std::string("demo.flash").c_str()), track);
    EXPECT_NE(set.getTrack("Demo.flash"), track); // names are case-sensitive
}

TEST_F(TrackFileTest, ReopeningStartsAFreshSet)
{
    ASSERT_TRUE(writeTrackFile(trackPath("x"), {{0, 1.0f, 0}}));
    TempDir other;
    const std::string otherBase = (other.path() / "sync").string();
    ASSERT_TRUE(writeTrackFile(otherBase + "_x.track", {{0, 2.0f, 0}}));
    const char* name = "x";

    SyncTracks sync;
    // Before any open, every lookup reads zero.
    EXPECT_EQ(sync.getValue(name), 0.0f); // nothing opened yet
    ASSERT_TRUE(sync.open(base().c_str()));
    EXPECT_EQ(sync.getValue(name), 1.0f);
    // The second open drops the first set, so the same name now reaches the other folder's file.
    ASSERT_TRUE(sync.open(otherBase.c_str()));
    EXPECT_EQ(sync.getValue(name), 2.0f);
}

TEST_F(TrackFileTest, PathsLongerThan260CharactersLoad)
{
    // Two 150-character folders plus a 100-character name push the path past the 260-character
    // MAX_PATH limit of Windows.
    const std::string longDir = std::string(150, 'd') + "/" + std::string(150, 'e');
    const std::string longBase = (dir.path() / longDir / "sync").string();
    const std::string name = "group." + std::string(100, 'p');
    std::filesystem::create_directories(dir.path() / longDir);
    const std::string path = longBase + "_" + name + ".track";
    ASSERT_GT(path.size(), 260u);
    ASSERT_TRUE(writeTrackFile(path, {{0, 4.0f, 1}, {10, 6.0f, 1}}));

    SyncTracks sync;
    ASSERT_TRUE(sync.open(longBase.c_str()));
    sync.setRow(5.0);
    EXPECT_EQ(sync.getValue(name.c_str()), 5.0f);
}

TEST(Track, SetAndDeleteKeysKeepRowOrder)
{
    const struct {
        const char* what;
        // Captureless lambdas convert to this plain function pointer.
        void (*edit)(Track& track);
        std::vector<int> rows;
        float valueAtEight;
    } cases[] = {
        {"a key between two", [](Track& t) { t.setKey({8, 5.0f, 0}); }, {0, 8, 16}, 5.0f},
        {"a key before the first", [](Track& t) { t.setKey({-4, 9.0f, 0}); }, {-4, 0, 16}, 1.5f},
        {"a key after the last", [](Track& t) { t.setKey({20, 9.0f, 0}); }, {0, 16, 20}, 1.5f},
        {"a key on a key replaces it", [](Track& t) { t.setKey({0, 3.0f, 0}); }, {0, 16}, 3.0f},
        {"a delete", [](Track& t) { EXPECT_TRUE(t.deleteKey(0)); }, {16}, 2.0f},
        {"a delete where there is no key", [](Track& t) { EXPECT_FALSE(t.deleteKey(8)); }, {0, 16}, 1.5f},
    };
    for (const auto& c : cases) {
        Track track = trackOf({{0, 1.0f, 1}, {16, 2.0f, 0}});
        c.edit(track);
        std::vector<int> rows;
        for (const TrackKey& key : track.keys)
            rows.push_back(key.row);
        EXPECT_EQ(rows, c.rows) << c.what;
        EXPECT_FLOAT_EQ(track.valueAt(8.0), c.valueAtEight) << c.what;
    }
}

TEST(SyncTracks, AnEditedTrackIsReadAtOnce)
{
    SyncTracks sync;
    // No set is open yet, so there is no track to edit.
    EXPECT_EQ(sync.editTrack("demo.none"), nullptr);
    TempDir dir;
    ASSERT_TRUE(sync.open((dir.path() / "sync").string().c_str()));
    sync.setRow(4.0);
    EXPECT_EQ(sync.getValue("demo.flash"), 0.0f);
    // No file exists for this track, yet the key set here must show up in the very next read,
    // without reopening.
    sync.editTrack("demo.flash")->setKey({0, 0.75f, 0});
    EXPECT_EQ(sync.getValue("demo.flash"), 0.75f);
}
