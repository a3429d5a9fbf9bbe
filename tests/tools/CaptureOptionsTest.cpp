// prolusa-capture's pieces without a display: option parsing, frame-time
// summaries and the benchmark's text and JSON forms, the ffmpeg argument
// vector, PNG writing and the progress text.
#include "tests/support/TempDir.h"
#include "tools/capture/BenchReport.h"
#include "tools/capture/CaptureOptions.h"
#include "tools/capture/CaptureSession.h"
#include "tools/capture/FrameFiles.h"
#include "tools/capture/ProgressBar.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>

namespace {

// Splits only on single space characters, with no quoting, so no test argument can contain a
// space. A run of spaces gives no empty words: "a  b" yields {"a", "b"}.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no space after it to push it, so it is added here.
    if (!word.empty())
        words.push_back(word);
    return words;
}

// One accepted command line and every option field it must leave behind, defaults included.
struct AcceptedCase {
    const char* arguments;
    OutputKind kind;
    double from;
    double to;
    bool single;
    double fps;
    int width;
    int height;
    int antialiasing;
};

TEST(CaptureOptions, AcceptedCommandLinesSetEveryField)
{
    // The unset defaults shown here are from 0, to -1, fps 60, 1280x720 and antialiasing -1;
    // "--fxaa=off" also gives -1. Both "--opt value" and "--opt=value" are accepted. A trailing
    // slash gives PngFrames, a .png with --at gives PngFile and sets from to the --at time, and
    // --bench with no --out gives OutputKind::None.
    const AcceptedCase cases[] = {
        {"--out show.mp4", OutputKind::Video, 0.0, -1.0, false, 60.0, 1280, 720, -1},
        {"--out=show.webm --fps 30 --size 640x360", OutputKind::Video, 0.0, -1.0, false, 30.0, 640, 360, -1},
        {"--out frames/ --from 12.5 --to 20", OutputKind::PngFrames, 12.5, 20.0, false, 60.0, 1280, 720, -1},
        {"--at 60 --out frame.png --fxaa 3", OutputKind::PngFile, 60.0, -1.0, true, 60.0, 1280, 720, 3},
        {"--bench --fxaa=off --fps=10 --size=160x90", OutputKind::None, 0.0, -1.0, false, 10.0, 160, 90, -1},
        {"--out show.mkv --fxaa 0", OutputKind::Video, 0.0, -1.0, false, 60.0, 1280, 720, 0},
    };
    for (const AcceptedCase& c : cases) {
        CaptureOptions options;
        std::string error;
        // ASSERT ends the test at the first rejected line, so its fields are never compared.
        ASSERT_TRUE(parseCaptureOptions(split(c.arguments), options, error)) << c.arguments << ": " << error;
        EXPECT_EQ(options.outputKind, c.kind) << c.arguments;
        EXPECT_EQ(options.from, c.from) << c.arguments;
        EXPECT_EQ(options.to, c.to) << c.arguments;
        EXPECT_EQ(options.single, c.single) << c.arguments;
        EXPECT_EQ(options.fps, c.fps) << c.arguments;
        EXPECT_EQ(options.width, c.width) << c.arguments;
        EXPECT_EQ(options.height, c.height) << c.arguments;
        EXPECT_EQ(options.antialiasing, c.antialiasing) << c.arguments;
    }
}

TEST(CaptureOptions, RejectedCommandLinesNameTheProblem)
{
    // Each expected text only has to appear somewhere in the error. An fps of 0 fails like a word
    // does, --size needs exactly two numbers, and --fxaa 6 is out of range where 0 and 3 pass.
    // --to equal to --from fails, and --quiet takes no value, so "--quiet=yes" counts as an
    // unknown option.
    const std::pair<const char*, const char*> cases[] = {
        {"--out show.mp4 --frobnicate", "unknown option --frobnicate"},
        {"--out", "--out needs a value"},
        {"--out show.mp4 --fps 0", "bad value for --fps"},
        {"--out show.mp4 --fps ten", "bad value for --fps"},
        {"--out show.mp4 --size 640", "bad value for --size"},
        {"--out show.mp4 --size 640x360x2", "bad value for --size"},
        {"--out show.mp4 --fxaa 6", "bad value for --fxaa"},
        {"--out show.mp4 --from -1", "bad value for --from"},
        {"--out show.mp4 --from 5 --to 5", "--to must be later than --from"},
        {"--at 3 --from 2 --out a.png", "--at takes one frame"},
        {"--out show.avi", "use a video file"},
        {"--out frame.png", "a .png file holds one frame"},
        {"--fps 30", "nothing to do"},
        {"--out show.mp4 --json x.json", "add --bench"},
        {"--quiet=yes --bench", "unknown option --quiet=yes"},
        {"--bench --record-pipelines", "--record-pipelines needs a value"},
        {"--bench --data", "--data needs a value"},
        {"--bench --data=", "bad value for --data"},
    };
    for (const auto& [arguments, expected] : cases) {
        CaptureOptions options;
        std::string error;
        EXPECT_FALSE(parseCaptureOptions(split(arguments), options, error)) << arguments;
        EXPECT_NE(error.find(expected), std::string::npos) << arguments << " gave: " << error;
    }
}

TEST(CaptureOptions, HelpNeedsNothingElseAndExplainsSeeking)
{
    CaptureOptions options;
    std::string error;
    // --help alone parses, with no --out or --bench.
    ASSERT_TRUE(parseCaptureOptions({"--help"}, options, error)) << error;
    EXPECT_TRUE(options.help);
    // The usage text must name every option and have a section on seeking.
    for (const char* option : {"--out", "--at", "--from", "--to", "--fps", "--size", "--fxaa", "--bench", "--json",
             "--quiet", "--data", "Seeking"})
        EXPECT_NE(captureUsage().find(option), std::string::npos) << option;
}

TEST(CaptureFrameSize, TheFrameIsThe16By9PictureInsideTheWindow)
{
    // 1280x1024 keeps its width and gets 1280*9/16 = 720 rows. 2560x1080 is wider than 16:9, so
    // the frame keeps the whole window size.
    const struct {
        int windowWidth, windowHeight, width, height;
    } cases[] = {
        {1280, 720, 1280, 720},
        {160, 90, 160, 90},
        {1280, 1024, 1280, 720}, // letterboxed: bars above and below
        {2560, 1080, 2560, 1080}, // wider than 16:9: cropped to the window
        {64, 36, 64, 36},
    };
    for (const auto& c : cases) {
        // Starting at 0 makes a call that writes neither output fail the comparison.
        int width = 0;
        int height = 0;
        CaptureSession::frameSize(c.windowWidth, c.windowHeight, width, height);
        EXPECT_EQ(width, c.width) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(height, c.height) << c.windowWidth << "x" << c.windowHeight;
    }
}

// Recording pipelines is a task of its own, with or without a cold shader cache.
TEST(CaptureOptions, RecordingPipelinesNeedsNoOtherOutput)
{
    CaptureOptions options;
    std::string error;
    // --record-pipelines alone counts as something to do, unlike the rejected "--fps 30".
    ASSERT_TRUE(parseCaptureOptions(split("--record-pipelines keys.txt --cold-cache --fps 10"), options, error)) << error;
    EXPECT_EQ(options.recordPipelines, "keys.txt");
    EXPECT_TRUE(options.coldCache);
    EXPECT_EQ(options.outputKind, OutputKind::None);
}

TEST(FrameTimeSummary, FirstFrameMedianNearestRankPercentileAndMaximum)
{
    const struct {
        std::vector<double> times;
        // Fields are frames, first, median, p95 and max. first is the earliest time given, not the
        // smallest: {4,1,3,2} gives 4. An even count averages the middle two, (2+3)/2 = 2.5. The
        // nearest-rank p95 takes rank ceil(0.95*n): n=4 gives rank 4, which is 4.0, and n=20 gives
        // rank 19, which is 19.0. No times give all zeros.
        FrameTimeSummary expected;
    } cases[] = {
        {{}, {0, 0.0, 0.0, 0.0, 0.0}},
        {{7.0}, {1, 7.0, 7.0, 7.0, 7.0}},
        {{4.0, 1.0, 3.0, 2.0}, {4, 4.0, 2.5, 4.0, 4.0}},
        {{5.0, 1.0, 3.0}, {3, 5.0, 3.0, 5.0, 5.0}},
        // 20 frames: the 95th percentile is the 19th smallest, below the maximum.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 100}, {20, 1.0, 10.5, 19.0, 100.0}},
    };
    for (const auto& c : cases) {
        FrameTimeSummary summary = summarizeFrameTimes(c.times);
        EXPECT_EQ(summary.frames, c.expected.frames);
        EXPECT_DOUBLE_EQ(summary.first, c.expected.first);
        EXPECT_DOUBLE_EQ(summary.median, c.expected.median);
        EXPECT_DOUBLE_EQ(summary.p95, c.expected.p95);
        EXPECT_DOUBLE_EQ(summary.max, c.expected.max);
    }
}

BenchReport sampleReport()
{
    BenchReport report;
    // The quotes check that the JSON escapes them.
    report.renderer = "llvmpipe \"quoted\"";
    report.width = 160;
    report.height = 90;
    report.fps = 10.0;
    report.to = 142.0;
    // Each entry is a name, then frames, first, median, p95 and max in milliseconds.
    report.sequences = {{"intro", {160, 4.0, 1.5, 2.25, 9.0}}, {"room1", {240, 250.0, 30.0, 41.5, 250.0}}};
    report.all = {400, 4.0, 12.0, 40.0, 250.0};
    // In the table's order: shader compile, mesh import, texture decode, scene init, pipeline
    // warm-up, other and total, in seconds; the first six add up to 9.5.
    report.loading = {1.25, 2.5, 0.5, 3.0, 1.5, 0.75, 9.5};
    const long long mebibyte = 1024 * 1024;
    // Peak, textures, buffers, buffer CPU copies, decoded audio, rest, then the show time of the
    // sample. The rest is 500 - 200 - 80.5 - 4 - 24 = 191.5 MiB, and 500 MiB is the 524288000
    // bytes the JSON must show.
    report.memory = {500 * mebibyte, 200 * mebibyte, 80 * mebibyte + mebibyte / 2, 4 * mebibyte, 24 * mebibyte,
                     191 * mebibyte + mebibyte / 2, 40.0};
    return report;
}

TEST(BenchReport, TheTableListsEachSequenceTheWholeSpanAndTheLoadingSplit)
{
    std::string table = formatBenchTable(sampleReport());
    for (const char* line : {"intro                    160       4.00       1.50       2.25       9.00",
             "room1                    240     250.00      30.00      41.50     250.00", "all                      400       4.00      12.00      40.00     250.00",
             "shader compile      1.250 s", "mesh import         2.500 s", "texture decode      0.500 s",
             "scene init          3.000 s", "pipeline warm-up    1.500 s", "other               0.750 s",
             "total               9.500 s", "wall time", "Peak resident memory 500.0 MiB; at the highest sample (show time 40.0 s)",
             "textures              200.0 MiB", "buffers                80.5 MiB", "buffer CPU copies       4.0 MiB",
             "decoded audio          24.0 MiB", "rest                  191.5 MiB"})
        EXPECT_NE(table.find(line), std::string::npos) << line << "\n" << table;
    // The sample report holds no GPU time, so the table must not have a GPU column.
    EXPECT_EQ(table.find("GPU"), std::string::npos) << "software rendering has no GPU time to show";
    BenchReport loading = sampleReport();
    // A negative show time makes the text say the peak was sampled while loading.
    loading.memory.sampledAt = -1.0;
    EXPECT_NE(formatBenchTable(loading).find("at the highest sample (while loading)"), std::string::npos);
}

TEST(BenchReport, TheJsonCarriesTheSameFiguresWithEscapedText)
{
    std::string json = formatBenchJson(sampleReport());
    // Milliseconds carry three decimals, loading seconds four and the sample time two; memory is
    // written in bytes.
    for (const char* part : {"\"renderer\": \"llvmpipe \\\"quoted\\\"\"",
             "{\"name\": \"room1\", \"times\": {\"frames\": 240, \"first_ms\": 250.000, \"median_ms\": 30.000, "
             "\"p95_ms\": 41.500, \"max_ms\": 250.000}}",
             "\"all\": {\"frames\": 400", "\"shader_compile\": 1.2500", "\"mesh_import\": 2.5000",
             "\"texture_decode\": 0.5000", "\"scene_init\": 3.0000", "\"warmup\": 1.5000", "\"total\": 9.5000", "\"width\": 160",
             "\"memory_bytes\": {\"peak_resident\": 524288000, \"textures\": 209715200, \"buffers\": 84410368, "
             "\"buffer_cpu_copies\": 4194304, \"decoded_audio\": 25165824, \"rest\": 200802304, \"sampled_at_s\": 40.00}"})
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    // Only compares brace counts; it does not check nesting.
    EXPECT_EQ(std::count(json.begin(), json.end(), '{'), std::count(json.begin(), json.end(), '}'));
}

TEST(VideoPipe, TheOutputPathIsOneArgumentAndTheContainerPicksTheCodecs)
{
    // From the checks below: width, height, fps, soundtrack path, soundtrack start (-ss) and
    // duration (-t).
    VideoPipe::Format format{160, 90, 10.0, "data/song file.mp3", 12.5, 3.0};
    const char* awkward = "my show; rm -rf ~ $(x).mp4";
    std::vector<std::string> args = VideoPipe::arguments(awkward, format);
    ASSERT_FALSE(args.empty());
    // The path with shell characters must come through unchanged as the final single argument.
    EXPECT_EQ(args.back(), awkward);
    // Returns the argument after the option, or an empty string if the option is missing or comes
    // last.
    auto after = [&args](const std::string& option) {
        auto found = std::find(args.begin(), args.end(), option);
        return found == args.end() || found + 1 == args.end() ? std::string() : *(found + 1);
    };
    EXPECT_EQ(after("-s"), "160x90");
    EXPECT_EQ(after("-pix_fmt"), "rgb24");
    // Six decimals, as std::to_string prints a double.
    EXPECT_EQ(after("-ss"), "12.500000");
    EXPECT_EQ(after("-t"), "3.000000");
    EXPECT_EQ(after("-c:v"), "libx264");
    EXPECT_NE(std::find(args.begin(), args.end(), "data/song file.mp3"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "-shortest"), args.end());
    std::vector<std::string> webm = VideoPipe::arguments("show.webm", format);
    EXPECT_NE(std::find(webm.begin(), webm.end(), "libvpx-vp9"), webm.end());
    EXPECT_NE(std::find(webm.begin(), webm.end(), "libopus"), webm.end());
}

TEST(FrameFiles, APngReadsBackWithTheSamePixelsTopRowFirst)
{
    TempDir dir;
    const int width = 5;
    const int height = 3;
    // i*7 wraps modulo 256 (i=37 gives 3), so every neighbouring byte differs and a swap of rows
    // or channels would show.
    std::vector<std::uint8_t> rgb(width * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 7);
    // The frame number is zero-padded to six digits.
    std::string path = numberedFramePath(dir.path().string(), 42);
    EXPECT_EQ(std::filesystem::path(path).filename(), "frame-000042.png");
    ASSERT_TRUE(writePng(path, width, height, rgb.data()));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    // Requests packed RGB with no alpha, the same three bytes per pixel as the input.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means packed rows, read top row first, so the equality check also tests
    // row order.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(image.width, static_cast<unsigned>(width));
    EXPECT_EQ(image.height, static_cast<unsigned>(height));
    EXPECT_EQ(decoded, rgb);
}

TEST(FrameFiles, UnwritablePlacesAreFoundBeforeRendering)
{
    TempDir dir;
    std::string reason;
    // A file in an existing directory is accepted; a missing parent directory or a directory path
    // is refused.
    EXPECT_TRUE(canWriteFile((dir.path() / "out.mp4").string(), reason)) << reason;
    EXPECT_FALSE(canWriteFile((dir.path() / "missing" / "out.mp4").string(), reason));
    EXPECT_NE(reason.find("no such directory"), std::string::npos) << reason;
    EXPECT_FALSE(canWriteFile(dir.path().string(), reason));
    // Creates the missing levels, here both a and b.
    EXPECT_TRUE(prepareDirectory((dir.path() / "a" / "b").string(), reason)) << reason;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b"));
    dir.write("plain", "x");
    // Fails when a regular file sits where a directory of the path should be.
    EXPECT_FALSE(prepareDirectory((dir.path() / "plain" / "frames").string(), reason));
    // writePng reports the missing directory by returning false and does not create it.
    EXPECT_FALSE(writePng((dir.path() / "missing" / "f.png").string(), 1, 1, std::vector<std::uint8_t>(3).data()));
}

TEST(FrameFiles, ProgramsAreFoundOnThePath)
{
    // findOnPath returns the full path, or an empty string when no PATH directory has the program.
    EXPECT_FALSE(findOnPath("sh").empty());
    EXPECT_EQ(findOnPath("no-such-program-prolusa"), "");
}

TEST(ProgressBar, ShowsFramesRateAndTimeLeft)
{
    // The bar has 30 cells, filled to floor(done/total*30): 50/200 gives 7. The rate is 50/10 s =
    // 5.0 fps, and 150 frames left at that rate take 30 s, shown as 0:30. The third case fills 0
    // cells, runs at 10 fps and has 990/10 = 99 s left, shown as 1:39.
    EXPECT_EQ(ProgressBar::format(50, 200, 10.0), "[#######-----------------------] 50/200 frames, 5.0 fps, 0:30 left");
    EXPECT_EQ(ProgressBar::format(200, 200, 100.0), "[##############################] 200/200 frames, 2.0 fps, 0:00 left");
    EXPECT_EQ(ProgressBar::format(10, 1000, 1.0), "[------------------------------] 10/1000 frames, 10.0 fps, 1:39 left");
}

} // namespace
