// The configuration dialog's logic without a toolkit: which modes are listed
// and how they read, which one is preselected, the anti-aliasing table, and
// what OK writes into the record and the switches.
#include "app/DisplayModes.h"

#include <gtest/gtest.h>

namespace {
// Builds a mode with fields in the order width, height, rate, bytes per pixel. The default of 4 is
// the depth the cases expect to be listed, while 2 and 3 are dropped.
DisplayMode mode(int width, int height, int refreshRate, int bytesPerPixel = 4)
{
    return DisplayMode{width, height, refreshRate, bytesPerPixel};
}

// Gives the list's display strings in list order, so comparisons also catch reordering, merging or
// dropped duplicates.
std::vector<std::string> texts(const ModeList& list)
{
    std::vector<std::string> result;
    for (const DisplayMode& listed : list.modes)
        result.push_back(modeText(listed));
    return result;
}
} // namespace

// The preselection rule these cases pin down: among listed modes of the current size, a 60 Hz
// entry is taken, and the last one if there are several; otherwise any entry of that size;
// otherwise the first listed; -1 only when nothing is listed. In the fifth case two of four
// enumerated modes are dropped, so 1920 x 1080 @ 50Hz sits at listed index 1 although it was
// enumerated fourth.
TEST(DisplayModes, ListsModesInEnumerationOrderAndPreselectsTheCurrentOne)
{
    struct Case {
        const char* name;
        std::vector<DisplayMode> enumerated;
        std::vector<std::string> listed;
        int selected;
    };
    // Every case is judged against this one current mode of 1920 x 1080 at 60 Hz.
    const DisplayMode current = mode(1920, 1080, 60);
    const Case cases[] = {
        {"59 Hz then 60 Hz: the 60 Hz entry",
            {mode(1920, 1080, 59), mode(1920, 1080, 60)},
            {"1920 x 1080 @ 59Hz", "1920 x 1080 @ 60Hz"}, 1},
        {"only 59 Hz: that entry",
            {mode(1280, 720, 60), mode(1920, 1080, 59)},
            {"1280 x 720 @ 60Hz", "1920 x 1080 @ 59Hz"}, 1},
        {"60 Hz then 59 Hz: the 60 Hz entry stays",
            {mode(1920, 1080, 60), mode(1920, 1080, 59)},
            {"1920 x 1080 @ 60Hz", "1920 x 1080 @ 59Hz"}, 0},
        {"repeated entries are neither merged nor sorted; the last 60 Hz one wins",
            {mode(1920, 1080, 60), mode(1280, 720, 60), mode(1920, 1080, 59), mode(1920, 1080, 60)},
            {"1920 x 1080 @ 60Hz", "1280 x 720 @ 60Hz", "1920 x 1080 @ 59Hz", "1920 x 1080 @ 60Hz"}, 3},
        {"16- and 24-bit modes are dropped; the index counts listed modes",
            {mode(1920, 1080, 60, 2), mode(1280, 720, 60), mode(1920, 1080, 60, 3), mode(1920, 1080, 50)},
            {"1280 x 720 @ 60Hz", "1920 x 1080 @ 50Hz"}, 1},
        {"no listed mode of the current size: the first listed",
            {mode(1920, 1080, 60, 2), mode(1024, 768, 60), mode(800, 600, 75)},
            {"1024 x 768 @ 60Hz", "800 x 600 @ 75Hz"}, 0},
        {"same width, other height is not the current size",
            {mode(1920, 1200, 60), mode(1920, 1080, 59)},
            {"1920 x 1200 @ 60Hz", "1920 x 1080 @ 59Hz"}, 1},
        {"only 16- and 24-bit modes: empty, nothing selected",
            {mode(1920, 1080, 60, 2), mode(1920, 1080, 60, 3)}, {}, -1},
        {"nothing enumerated: empty, nothing selected", {}, {}, -1},
    };
    // Each case builds its own list, and its name is streamed so that a failure says which case
    // broke.
    for (const Case& c : cases) {
        ModeList list = listModes(c.enumerated, current);
        EXPECT_EQ(texts(list), c.listed) << c.name;
        EXPECT_EQ(list.selected, c.selected) << c.name;
    }
}

// A rate of 0 drops the " @ ...Hz" part altogether instead of printing "@ 0Hz".
TEST(DisplayModes, ListTextIsWidthHeightAndRateInPlainDecimal)
{
    struct Case {
        DisplayMode mode;
        const char* text;
    };
    const Case cases[] = {
        {mode(1920, 1080, 60), "1920 x 1080 @ 60Hz"},
        {mode(640, 480, 75), "640 x 480 @ 75Hz"},
        {mode(3840, 2160, 144), "3840 x 2160 @ 144Hz"},
        {mode(1024, 768, 0), "1024 x 768"}, // rate unknown to the system
    };
    for (const Case& c : cases)
        EXPECT_EQ(modeText(c.mode), c.text);
}

TEST(DisplayModes, AntiAliasingTableMapsTextsToPresets)
{
    // Table index 0 is Off with the value -1, and index i from 1 on gives preset i - 1.
    // antiAliasingValue takes the table index, and indices outside 0..6 give -1, the same as Off.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Off", -1}, {"Level 0", 0}, {"Level 1", 1}, {"Level 2", 2}, {"Level 3", 3}, {"Level 4", 4}, {"Level 5", 5}};
    ASSERT_EQ(antiAliasingLevels.size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(antiAliasingLevels[index].text, expected[index].first) << index;
        EXPECT_EQ(antiAliasingValue(static_cast<int>(index)), expected[index].second) << index;
    }
    EXPECT_NE(antiAliasingValue(1), antiAliasingValue(0)) << "Level 0 is FXAA preset 0, not Off";
    EXPECT_EQ(antiAliasingValue(-1), -1);
    EXPECT_EQ(antiAliasingValue(7), -1);
}

// Starts with a record and switches unlike anything OK can produce, so every
// field the OK path forgets to write shows up.
class DialogChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = DemoConfig{1, 2, 3};
        // All three switches start false, so the expectation that OK turns them on passes only if
        // applyChoice writes each one.
        config.fullscreen = config.verticalSync = config.musicEnabled = false;
    }

    DemoConfig config;
    // With the current mode 1920 x 1080 @ 60, the preselected entry is index 2, the 60 Hz one of
    // the current size, and 2560 x 1440 is at index 3.
    const ModeList list = listModes(
        {mode(1280, 720, 60), mode(1920, 1080, 59), mode(1920, 1080, 60), mode(2560, 1440, 60)}, mode(1920, 1080, 60));
};

TEST_F(DialogChoiceTest, OkWithoutTouchingAnythingYieldsThePreselectedModeNoAntiAliasingAndAllSwitchesOn)
{
    // The initial choice has anti-aliasing table index 0, which is Off and gives -1.
    applyChoice(list, initialChoice(list), config);
    EXPECT_EQ(config.width, 1920);
    EXPECT_EQ(config.height, 1080);
    EXPECT_EQ(config.antialiasing, -1);
    EXPECT_TRUE(config.verticalSync);
    EXPECT_TRUE(config.fullscreen);
    EXPECT_TRUE(config.musicEnabled);
}

TEST_F(DialogChoiceTest, OkTakesTheChosenModeLevelAndSwitches)
{
    // The fields are mode index 3 and anti-aliasing index 1, which is preset 0, and then the
    // switches, which the expectations read as vertical sync, fullscreen and music.
    DialogChoice choice{3, 1, false, true, false};
    applyChoice(list, choice, config);
    EXPECT_EQ(config.width, 2560);
    EXPECT_EQ(config.height, 1440);
    EXPECT_EQ(config.antialiasing, 0);
    EXPECT_FALSE(config.verticalSync);
    EXPECT_TRUE(config.fullscreen);
    EXPECT_FALSE(config.musicEnabled);
}

TEST_F(DialogChoiceTest, OkWithoutAModeFallsBackToTheDefaultSize)
{
    // A default-built record supplies the fallback width and height.
    const DemoConfig defaults;
    // Its only mode is 24-bit, so this list is empty.
    const ModeList empty = listModes({mode(1920, 1080, 60, 3)}, mode(1920, 1080, 60));
    // Four indices that name no listed mode: the empty list's own initial choice, 0 on the empty
    // list, and -1 and one past the end (4) on the full list.
    const std::pair<const ModeList*, int> cases[] = {{&empty, initialChoice(empty).modeIndex}, {&empty, 0},
        {&list, -1}, {&list, static_cast<int>(list.modes.size())}};
    for (const auto& [modes, modeIndex] : cases) {
        // Reset on each pass because the previous applyChoice wrote into config.
        config = DemoConfig{1, 2, 3};
        DialogChoice choice;
        choice.modeIndex = modeIndex;
        // Index 6 gives preset 5, which shows that the anti-aliasing level is still written when
        // the size falls back.
        choice.antiAliasingIndex = 6;
        applyChoice(*modes, choice, config);
        EXPECT_EQ(config.width, defaults.width) << modeIndex;
        EXPECT_EQ(config.height, defaults.height) << modeIndex;
        EXPECT_EQ(config.antialiasing, 5) << modeIndex;
    }
}
