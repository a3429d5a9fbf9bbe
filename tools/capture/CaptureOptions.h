// The command line of prolusa-capture: what to render (the whole show, one
// frame or a span), at which frame rate and size, where the frames go and
// whether to benchmark. Parsing reports the first problem as one sentence.
#pragma once

#include <string>
#include <vector>

enum class OutputKind {
    None,      // no --out: benchmark only
    Video,     // .mp4, .mkv or .webm through ffmpeg
    PngFrames, // numbered PNG files in a directory
    PngFile,   // one PNG file (one frame)
};

struct CaptureOptions {
    std::string out;
    OutputKind outputKind = OutputKind::None;
    double from = 0.0;  // seconds of show time: first frame written
    double to = -1.0;   // seconds: frames before it are written; < 0: to the end of the show
    bool single = false; // --at: exactly one frame, at `from`
    double fps = 60.0;  // frames per second of show time
    int width = 1280;   // window width in pixels
    int height = 720;   // window height in pixels
    int antialiasing = -1; // -1: off; 0..5: FXAA preset
    bool exactSeek = false; // true: render every frame before the span instead of jumping
    bool bench = false;
    std::string json;   // file for the benchmark figures, or empty
    bool coldCache = false;       // the driver's shader cache off, as on a first run
    std::string recordPipelines;  // file for the pipeline keys of every draw, or empty
    std::string dataFolder;       // --data DIR: the folder that holds data/, or data/ itself; empty: search
    bool quiet = false;
    bool help = false;
};

// Fills `options` from the arguments after the program name. False, with
// `error` set to one sentence, on an unknown option, a missing or malformed
// value, or options that contradict each other.
bool parseCaptureOptions(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error);

// The text of --help.
std::string captureUsage();
