// The prolusa-capture program end to end, each run in its own process:
// rendering the same frame twice gives the same pixels, --exact-seek renders
// the frames before its span, --bench prints its table and writes JSON, a
// short video comes out of ffmpeg, and bad command lines or unwritable
// outputs end with a clear message and a failure code.
#include "tests/tools/ToolRun.h"
#include "tools/capture/FrameFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace tooltest;

// Inside room1, whose scene keeps state from frame to frame.
TEST(CaptureTool, RenderingTheSameFrameTwiceGivesIdenticalPixels)
{
    TempDir dir;
    std::vector<std::vector<std::uint8_t>> frames;
    for (const char* name : {"first.png", "second.png"}) {
        std::string path = (dir.path() / name).string();
        ToolRun run = runTool({"--at", "20.5", "--fps", "4", "--size", "160x90", "--out", path, "--quiet"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        unsigned width = 0;
        unsigned height = 0;
        frames.push_back(decodePng(path, width, height));
        EXPECT_EQ(width, 160u);
        EXPECT_EQ(height, 90u);
    }
    ASSERT_EQ(frames[0].size(), 160u * 90u * 3u);
    EXPECT_TRUE(frames[0] == frames[1]) << "the two renders differ";
}

// --exact-seek renders every frame before the span on the span's step from
// 0 (here the eight frames of 0 to 2 s at 4 fps) and writes only the span.
TEST(CaptureTool, ExactSeekRendersTheFramesBeforeTheSpanAndWritesOnlyTheSpan)
{
    TempDir dir;
    const std::string folder = (dir.path() / "frames").string() + "/";
    ToolRun run = runTool(
        {"--from", "2", "--to", "2.5", "--fps", "4", "--exact-seek", "--size", "64x36", "--out", folder, "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("2 frames of 64x36 written to " + folder + "; 10 rendered"), std::string::npos) << run.err;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"frame-000000.png", "frame-000001.png"}));
}

// Largest mean absolute difference of a row of `frame` from the row of
// `picture` it should show, in 0..255 levels; both 160 pixels wide.
double largestRowDifference(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& picture,
    unsigned firstRow, unsigned height)
{
    const size_t rowBytes = 160 * 3;
    double largest = 0.0;
    for (size_t row = 0; row < height; ++row) {
        double sum = 0.0;
        for (size_t i = 0; i < rowBytes; ++i)
            sum += std::abs(int(frame[row * rowBytes + i]) - int(picture[(row + firstRow) * rowBytes + i]));
        largest = std::max(largest, sum / rowBytes);
    }
    return largest;
}

// The frame is the 16:9 picture wherever the window puts it: a taller window
// letterboxes it (read above the bar), a wider one crops its top and bottom.
// The film grain follows window pixels, so it differs by a few levels; the
// outro's text read one row off differs by about 18 in its rows.
TEST(CaptureTool, FramesAreReadFromTheLetterboxedPicture)
{
    TempDir dir;
    const struct {
        const char* size;
        unsigned height;   // pixels of the frame
        unsigned firstRow; // row of the 160x90 window's picture at the frame's top
    } cases[] = {{"160x90", 90, 0}, {"160x120", 90, 0}, {"160x80", 80, 5}};
    const double grain = 8.0; // levels
    std::vector<std::uint8_t> picture;
    for (const auto& c : cases) {
        std::string path = (dir.path() / (std::string(c.size) + ".png")).string();
        ToolRun run = runTool({"--at", "138", "--fps", "2", "--size", c.size, "--out", path, "--quiet"});
        ASSERT_EQ(run.exitCode, 0) << c.size << ": " << run.err;
        unsigned width = 0;
        unsigned height = 0;
        std::vector<std::uint8_t> frame = decodePng(path, width, height);
        ASSERT_EQ(width, 160u) << c.size;
        ASSERT_EQ(height, c.height) << c.size;
        if (picture.empty())
            picture = frame;
        EXPECT_LT(largestRowDifference(frame, picture, c.firstRow, c.height), grain) << c.size;
    }
}

// Fifteen frames around the cut at 16 s, none on the transition's ends
// (15 s and 17 s): three of intro, ten of the fade, which draws both
// sequences and so gets a row of its own, and two of room1.
TEST(CaptureTool, BenchPrintsTheTableAndWritesTheSameFiguresAsJson)
{
    TempDir dir;
    std::string json = (dir.path() / "bench.json").string();
    ToolRun run = runTool({"--bench", "--from", "14.5", "--to", "17.4", "--fps", "5", "--size", "64x36", "--json", json});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* part : {"intro", "intro>room1", "room1", "all", "first ms", "median ms", "shader compile",
             "mesh import", "texture decode", "scene init", "pipeline warm-up", "total"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    std::string figures = readFile(json);
    EXPECT_NE(figures.find("\"all\": {\"frames\": 15,"), std::string::npos) << figures;
    EXPECT_NE(figures.find("{\"name\": \"intro\", \"times\": {\"frames\": 3,"), std::string::npos) << figures;
    EXPECT_NE(figures.find("{\"name\": \"intro>room1\", \"times\": {\"frames\": 10,"), std::string::npos) << figures;
    EXPECT_NE(figures.find("{\"name\": \"room1\", \"times\": {\"frames\": 2,"), std::string::npos) << figures;
    EXPECT_LT(figures.find("\"intro>room1\""), figures.find("\"room1\"")) << "a transition follows the sequence it leaves";
    EXPECT_NE(figures.find("\"shader_compile\""), std::string::npos) << figures;
    EXPECT_NE(run.err.find("15 frames of 64x36 measured"), std::string::npos) << run.err;
}

TEST(CaptureTool, AVideoWithTheSoundtrackComesOutOfFfmpeg)
{
    if (findOnPath("ffmpeg").empty())
        GTEST_SKIP() << "ffmpeg is not installed; the video output is not checked (scripts/install-deps.sh installs it)";
    TempDir dir;
    std::string video = (dir.path() / "short show.mp4").string();
    ToolRun run = runTool({"--from", "1", "--to", "2", "--fps", "10", "--size", "64x36", "--out", video});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string bytes = readFile(video);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(4, 4), "ftyp") << "not an MP4 file";
    EXPECT_NE(bytes.find("mp4a"), std::string::npos) << "no audio track";
    EXPECT_NE(bytes.find("avc1"), std::string::npos) << "no H.264 video track";
}

TEST(CaptureTool, FailuresEndWithOneClearLineAndANonZeroCode)
{
    TempDir dir;
    const struct {
        std::vector<std::string> arguments;
        std::string directory;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--out", "x.mp4", "--bogus"}, PROLUSA_SOURCE_DIR, 2, "prolusa-capture: unknown option --bogus"},
        {{"--at", "1", "--out", (dir.path() / "no" / "x.png").string()}, PROLUSA_SOURCE_DIR, 1,
            "prolusa-capture: cannot write --out"},
        {{"--bench"}, dir.path().string(), 1, "prolusa-capture: no data/ directory here"},
        {{"--at", "500", "--bench"}, PROLUSA_SOURCE_DIR, 1, "not before the end of the show"},
    };
    for (const auto& c : cases) {
        ToolRun run = runTool(c.arguments, c.directory);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(CaptureTool, HelpListsTheOptions)
{
    ToolRun run = runTool({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("--bench"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Seeking"), std::string::npos) << run.out;
}

} // namespace
