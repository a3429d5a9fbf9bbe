// prolusa-capture: renders the show offline with a fixed time step into a
// video, PNG frames or one PNG, and benchmarks it. It finds data/ as the
// demo does and makes its folder the working directory, after turning the
// output paths into absolute ones; see --help.
#include "app/DataFolder.h"
#include "app/Demo.h"
#include "app/MessageBox.h"
#include "engine/import/SceneRead.h"
#include "tools/capture/BenchReport.h"
#include "tools/capture/CaptureOptions.h"
#include "tools/capture/CaptureSession.h"
#include "tools/capture/FrameFiles.h"
#include "tools/capture/PipelineRecorder.h"
#include "tools/capture/ProgressBar.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// This path is relative, so it resolves only once moveToDataFolder has made the folder holding
// data/ the working directory.
const char* const soundtrackPath = "data/Dovan - Lumenfall [Short Edit].mp3";

// Returns the exit code so callers can write `return fail(...)`; 2 is used for a bad command line,
// 1 for everything else.
int fail(const std::string& message, int code = 1)
{
    std::fprintf(stderr, "prolusa-capture: %s\n", message.c_str());
    std::fflush(stderr);
    return code;
}

// The files the capture writes, taken from the working directory it started in.
void makeOutputsAbsolute(CaptureOptions& options)
{
    // This must run before the working directory changes, because these paths are relative to
    // where the capture started; an option left empty stays empty, so the later empty() checks
    // still mean that it was not asked for.
    for (std::string* path : {&options.out, &options.json, &options.recordPipelines}) {
        std::error_code unreadable; // the working directory; the path then stays as given
        const std::filesystem::path absolute = std::filesystem::absolute(*path, unreadable);
        if (!path->empty() && !unreadable)
            *path = absolute.string();
    }
}

// Every path of the show is relative to the folder that holds data/.
bool moveToDataFolder(const std::string& option, std::string& error)
{
    const DataFolder folder = findDataFolderOnDisk(option);
    if (!folder.root.empty())
        return enterDataFolder(folder, error);
    if (!option.empty()) {
        error = "no data/ directory in " + folder.searched.front() + ", the folder given with --data";
        return false;
    }
    std::error_code ignored;
    const std::string here = std::filesystem::current_path(ignored).string();
    std::vector<std::string> elsewhere = folder.searched;
    // The current folder is taken out of the searched places so the message does not name it
    // twice.
    std::erase(elsewhere, here);
    error = "no data/ directory here (" + here + ")" + (elsewhere.empty() ? "" : " nor in " + listOfPlaces(elsewhere)) +
        "; run from the folder that holds the demo's data/, or name that folder with --data DIR";
    return false;
}

// Problems found before the show loads, so a long load is not wasted.
bool checkOutputs(const CaptureOptions& options, std::string& ffmpeg, std::string& error)
{
    std::string reason;
    if (options.outputKind == OutputKind::Video) {
        ffmpeg = findOnPath("ffmpeg");
        if (ffmpeg.empty()) {
            error = "ffmpeg is not installed (not found on PATH); it encodes --out " + options.out;
            return false;
        }
        int width = 0;
        int height = 0;
        // The parity check runs on the size frameSize works out from the options, which is the
        // size the frames will have.
        CaptureSession::frameSize(options.width, options.height, width, height);
        if (width % 2 || height % 2) {
            error = "the video's frames would be " + std::to_string(width) + "x" + std::to_string(height) +
                "; the encoder needs an even width and height (choose another --size)";
            return false;
        }
    }
    bool writable = true;
    // PNG frames need a directory, created here; a single PNG or a video needs one writable file;
    // no output needs nothing.
    if (options.outputKind == OutputKind::PngFrames)
        writable = prepareDirectory(options.out, reason);
    else if (options.outputKind != OutputKind::None)
        writable = canWriteFile(options.out, reason);
    if (!writable) {
        error = "cannot write --out " + options.out + ": " + reason;
        return false;
    }
    // The JSON path is checked now too, so a report that cannot be written fails before the long
    // render, not after it.
    if (!options.json.empty() && !canWriteFile(options.json, reason)) {
        error = "cannot write --json " + options.json + ": " + reason;
        return false;
    }
    return true;
}

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

// Renders the span into the chosen output; false on any failure.
bool capture(const CaptureOptions& options, CaptureSession& session, const std::string& ffmpeg)
{
    int width = 0;
    int height = 0;
    CaptureSession::frameSize(options.width, options.height, width, height);
    VideoPipe video;
    if (options.outputKind == OutputKind::Video) {
        // The audio lasts as long as the planned frames, e.g. 300 frames at 30 fps take 10 s of
        // the soundtrack starting at --from.
        VideoPipe::Format format{width, height, options.fps, soundtrackPath, options.from,
            static_cast<double>(session.plannedFrames()) / options.fps};
        if (!video.open(ffmpeg, options.out, format))
            return false;
    }
    // Each call returns whether the frame was written; a single PNG gets every frame at the same
    // path, so the file ends up holding the last one.
    auto sink = [&](const CapturedFrame& frame) {
        switch (options.outputKind) {
        case OutputKind::Video: return video.write(frame.rgb->data());
        case OutputKind::PngFrames:
            return writePng(numberedFramePath(options.out, frame.index), frame.width, frame.height, frame.rgb->data());
        case OutputKind::PngFile: return writePng(options.out, frame.width, frame.height, frame.rgb->data());
        case OutputKind::None: return true;
        }
        return true;
    };
    // The bar shows only when it is not quiet and standard error is a terminal, so redirected logs
    // get no carriage-return lines.
    ProgressBar progress(!options.quiet && isatty(STDERR_FILENO));
    bool rendered = session.render(sink, options.outputKind != OutputKind::None,
        [&progress](size_t done, size_t total) { progress.update(done, total); });
    progress.finish();
    // Because of the short circuit, close runs for every video capture, even after a failed
    // render, so ffmpeg is always waited for; success needs both steps.
    bool encoded = options.outputKind != OutputKind::Video || video.close();
    return rendered && encoded;
}

void printSummary(const CaptureOptions& options, const CaptureSession& session, double seconds)
{
    size_t frames = session.frameRecords().size();
    int width = 0;
    int height = 0;
    CaptureSession::frameSize(options.width, options.height, width, height);
    std::string target = options.out.empty() ? "measured" : "written to " + options.out;
    size_t rendered = session.framesRendered();
    std::fprintf(stderr, "prolusa-capture: %zu frame%s of %dx%d %s; %zu rendered in %.1f s (%.1f per second)\n",
        frames, frames == 1 ? "" : "s", width, height, target.c_str(), rendered, seconds,
        seconds > 0.0 ? static_cast<double>(rendered) / seconds : 0.0);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv)
{
    CaptureOptions options;
    std::string error;
    // argv[0] is skipped; a command line that does not parse exits with status 2.
    if (!parseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
        return fail(error, 2);
    if (options.help) {
        std::fputs(captureUsage().c_str(), stdout);
        return 0;
    }
    makeOutputsAbsolute(options);
    std::string ffmpeg;
    // The output checks come before the show loads, so a bad --out fails at once.
    if (!moveToDataFolder(options.dataFolder, error) || !checkOutputs(options, ffmpeg, error))
        return fail(error);

    std::signal(SIGPIPE, SIG_IGN); // a vanished encoder shows up as a failed write
    setenv("SDL_AUDIODRIVER", "dummy", 1); // nothing is played; the soundtrack goes into the video file
    if (options.coldCache)
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1); // read when the GL context is made
    setMessageSink([](const char*, const char*) {}); // showMessage has already printed the line
    nolvar::startFbxReader(); // forked while this process is small, as the show does
    CaptureSession session(options);
    // shutdown runs even when init failed, before the error is reported.
    if (!session.init()) {
        session.shutdown();
        return fail("the demo could not start (see the line above)");
    }
    std::unique_ptr<PipelineRecorder> recorder;
    if (!options.recordPipelines.empty()) {
        int width = 0;
        int height = 0;
        CaptureSession::frameSize(options.width, options.height, width, height);
        // The recorder is made after init, so it sees the capture's draws and none from loading.
        recorder = std::make_unique<PipelineRecorder>(nolvar::PictureSize{width, height});
    }
    auto start = std::chrono::steady_clock::now();
    bool captured = capture(options, session, ffmpeg);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // GL errors are counted whether or not the capture succeeded, and they are the first failure
    // reported at exit.
    bool clean = session.framesWithGlErrors() == 0;
    bool jsonWritten = true;
    // The benchmark comes only after a successful capture: its table goes to standard output, its
    // JSON to the --json file when given.
    if (captured && options.bench) {
        BenchReport report = session.benchReport();
        std::fputs(formatBenchTable(report).c_str(), stdout);
        std::fflush(stdout);
        if (!options.json.empty())
            jsonWritten = writeText(options.json, formatBenchJson(report));
    }
    bool recorded = true;
    if (captured && recorder) {
        char how[160];
        // The header gives --size as it was typed and the end of the span from the bench report.
        std::snprintf(how, sizeof how, "prolusa-capture at %dx%d, %g fps, %.2f s to %.2f s", options.width,
                      options.height, options.fps, options.from, session.benchReport().to);
        recorded = recorder->write(options.recordPipelines, how, error);
        // Destroying the recorder clears the draw observer before session.shutdown, so draws made
        // during teardown are not recorded.
        recorder.reset();
    }
    printSummary(options, session, seconds);
    session.shutdown();
    // Failures are reported in a fixed order, GL errors, then the capture, the JSON and the
    // pipelines, each with status 1.
    if (!clean)
        return fail(std::to_string(session.framesWithGlErrors()) + " frames raised GL errors");
    if (!captured)
        return fail("the capture failed (see above)");
    if (!jsonWritten)
        return fail("cannot write --json " + options.json);
    if (!recorded)
        return fail("--record-pipelines: " + error);
    return 0;
}
