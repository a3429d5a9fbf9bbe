// Hand-written parsing of prolusa-capture's options: "--name value" or
// "--name=value", flags without values, numbers checked for range.
#include "tools/capture/CaptureOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace {

// True when `text` ends with `suffix`. The size check comes first, so compare never starts before
// the beginning of `text`. An empty suffix always matches.
bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Accepts only a number that fills the whole text and is finite, so "2.5s", "" and "inf" fail.
// from_chars takes no leading plus sign or spaces but does take a minus sign, which the callers
// reject through their own range checks.
bool parseNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// The same whole-text rule for integers. A value outside int's range makes from_chars report an
// error, so it fails too.
bool parseInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Splits at the first lowercase x: "1920x1080" gives width 1920 and height 1080, while
// "1920X1080", "1920" and "x1080" fail.
bool parseSize(const std::string& text, int& width, int& height)
{
    size_t cross = text.find('x');
    if (cross == std::string::npos)
        return false;
    return parseInt(text.substr(0, cross), width) && parseInt(text.substr(cross + 1), height);
}

// The trailing slash is tested first, so "frames.png/" is a directory. Matching is case sensitive,
// so "clip.MP4" gives None, which checkCombination turns into an error.
OutputKind outputKindOf(const std::string& path)
{
    if (endsWith(path, "/"))
        return OutputKind::PngFrames;
    if (endsWith(path, ".png"))
        return OutputKind::PngFile;
    if (endsWith(path, ".mp4") || endsWith(path, ".mkv") || endsWith(path, ".webm"))
        return OutputKind::Video;
    return OutputKind::None;
}

using Setter = std::function<bool(const std::string& value, CaptureOptions& options)>;

// A time must be a number of zero or more seconds. A false return makes the parser report a bad
// value.
bool setTime(const std::string& value, double& seconds)
{
    return parseNumber(value, seconds) && seconds >= 0.0;
}

// Each option that takes a value maps to a setter that stores it and returns false when it is
// empty or out of range. The parser reports that as a bad value. The table is built once, on first
// use. --at marks the run as single and stores its time in `from`, the same field that --from
// uses.
const std::map<std::string, Setter>& valueOptions()
{
    static const std::map<std::string, Setter> table = {
        {"--out", [](const std::string& v, CaptureOptions& o) { o.out = v; return !v.empty(); }},
        {"--at", [](const std::string& v, CaptureOptions& o) { o.single = true; return setTime(v, o.from); }},
        {"--from", [](const std::string& v, CaptureOptions& o) { return setTime(v, o.from); }},
        {"--to", [](const std::string& v, CaptureOptions& o) { return setTime(v, o.to); }},
        {"--fps", [](const std::string& v, CaptureOptions& o) { return parseNumber(v, o.fps) && o.fps > 0.0 && o.fps <= 1000.0; }},
        {"--size", [](const std::string& v, CaptureOptions& o) {
             // Both sides must be in range, 16..8192 wide and 9..8192 high: "640x360" passes,
             // "8x8" fails.
             return parseSize(v, o.width, o.height) && o.width >= 16 && o.height >= 9 && o.width <= 8192 && o.height <= 8192;
         }},
        {"--fxaa", [](const std::string& v, CaptureOptions& o) {
             // "off" maps to -1, the value CaptureOptions uses for no anti-aliasing. Any other
             // text must be a preset number from 0 to 5.
             if (v == "off") {
                 o.antialiasing = -1;
                 return true;
             }
             return parseInt(v, o.antialiasing) && o.antialiasing >= 0 && o.antialiasing <= 5;
         }},
        {"--json", [](const std::string& v, CaptureOptions& o) { o.json = v; return !v.empty(); }},
        {"--data", [](const std::string& v, CaptureOptions& o) { o.dataFolder = v; return !v.empty(); }},
        {"--record-pipelines",
         [](const std::string& v, CaptureOptions& o) { o.recordPipelines = v; return !v.empty(); }},
    };
    return table;
}

// Flags map to bool members of CaptureOptions through member pointers, so setting one is a single
// assignment. -h and --help share a member.
const std::map<std::string, bool CaptureOptions::*>& flagOptions()
{
    static const std::map<std::string, bool CaptureOptions::*> table = {
        {"--bench", &CaptureOptions::bench},
        {"--exact-seek", &CaptureOptions::exactSeek},
        {"--cold-cache", &CaptureOptions::coldCache},
        {"--quiet", &CaptureOptions::quiet},
        {"--help", &CaptureOptions::help},
        {"-h", &CaptureOptions::help},
    };
    return table;
}

// Options that only make sense together.
bool checkCombination(const std::vector<std::string>& given, CaptureOptions& options, std::string& error)
{
    // `given` holds the option names as matched, without their values, so this test sees whether
    // an option appeared at all, whatever its value.
    auto has = [&given](const char* name) { return std::find(given.begin(), given.end(), name) != given.end(); };
    // Rejected as soon as --from or --to appears beside --at: "--at 3 --from 0" fails even though
    // 0 is the default.
    if (options.single && (has("--from") || has("--to"))) {
        error = "--at takes one frame; it cannot be combined with --from or --to";
        return false;
    }
    // A negative `to` means the end of the show and passes. "--from 10 --to 10" fails because the
    // span would be empty.
    if (options.to >= 0.0 && options.to <= options.from) {
        error = "--to must be later than --from";
        return false;
    }
    // The output kind is derived here, after every value has been parsed, so the .png check below
    // sees --at wherever it stood on the line.
    if (!options.out.empty()) {
        options.outputKind = outputKindOf(options.out);
        if (options.outputKind == OutputKind::None) {
            error = "--out " + options.out + ": use a video file (.mp4, .mkv, .webm), a .png file or a directory ending in /";
            return false;
        }
    }
    if (options.outputKind == OutputKind::PngFile && !options.single) {
        error = "--out " + options.out + ": a .png file holds one frame; add --at T, or give a directory ending in /";
        return false;
    }
    // With no output, no benchmark and no pipeline file, the run would produce nothing.
    if (options.outputKind == OutputKind::None && !options.bench && options.recordPipelines.empty()) {
        error = "nothing to do: give --out, --bench or --record-pipelines";
        return false;
    }
    if (!options.json.empty() && !options.bench) {
        error = "--json writes the benchmark figures; add --bench";
        return false;
    }
    return true;
}

} // namespace

// Each argument is a flag, a "--name=value" pair, or a name whose value is the next argument taken
// as is, even one that starts with dashes. A later occurrence of an option overwrites an earlier
// one. Parsing stops at the first problem with one sentence in `error`, and `options` may then be
// partly filled.
bool parseCaptureOptions(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error)
{
    std::vector<std::string> given;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool inlineValue = false;
        // Only double-dash arguments are split, at their first equals sign: "--out=a=b.mp4" gives
        // the value "a=b.mp4", and "-h=1" stays whole and is reported as unknown.
        if (size_t equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            inlineValue = true;
        }
        // A flag written with "=value" is not taken as a flag. It falls through to the value
        // table, misses, and is reported as an unknown option.
        if (auto flag = flagOptions().find(name); flag != flagOptions().end() && !inlineValue) {
            options.*(flag->second) = true;
            given.push_back(name);
            continue;
        }
        auto setter = valueOptions().find(name);
        if (setter == valueOptions().end()) {
            // The message quotes the argument as typed, including any "=value".
            error = "unknown option " + arguments[i] + " (see --help)";
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= arguments.size()) {
                error = name + " needs a value (see --help)";
                return false;
            }
            // Advances past the value so the loop does not read it as an option.
            value = arguments[++i];
        }
        if (!setter->second(value, options)) {
            error = "bad value for " + name + ": \"" + value + "\" (see --help)";
            return false;
        }
        given.push_back(name);
    }
    // --help skips the combination checks, so "--help" alone, which names no output, still
    // succeeds.
    if (options.help)
        return true;
    return checkCombination(given, options, error);
}

std::string captureUsage()
{
    // The defaults quoted here match the initialisers in CaptureOptions: from 0, 60 fps, 1280x720
    // and anti-aliasing off.
    return "Usage: prolusa-capture [options]\n"
           "Renders the prolusa show offline with a fixed time step, in a hidden window.\n"
           "The show's files are read from a folder named data/, looked for in the working\n"
           "directory, then beside the program, then in the installed copy\n"
           "(<prefix>/share/prolusa for the program in <prefix>/bin). Relative paths of\n"
           "--out, --json and --record-pipelines are taken from the working directory.\n"
           "  --data DIR      read them from DIR/data (or from DIR itself if it is a data/\n"
           "                  folder) and look nowhere else\n"
           "\n"
           "Output:\n"
           "  --out FILE.mp4|.mkv|.webm  the show as a video with its soundtrack (needs ffmpeg)\n"
           "  --out DIR/                 numbered PNG frames (DIR/frame-000000.png, ...)\n"
           "  --out FILE.png             one frame; use with --at\n"
           "\n"
           "What to render:\n"
           "  --at T          one frame at show time T (seconds)\n"
           "  --from S        first frame at S seconds (default 0)\n"
           "  --to E          stop before E seconds (default: the end of the show)\n"
           "  --fps N         frames per second of show time (default 60)\n"
           "  --size WxH      window size in pixels (default 1280x720); frames are the\n"
           "                  16:9 area of the window, W x floor(W / 1.7777778) at most\n"
           "  --fxaa off|0..5 anti-aliasing, as in the configuration dialog (default off)\n"
           "\n"
           "Seeking: --at and --from jump to the span's start as the dev mode does: the\n"
           "timeline and the scenes' clocks are set without drawing, and scenes that\n"
           "keep state (particles, growing tubes) bring it there or restart it (README).\n"
           "  --exact-seek    run the timeline from 0 with the same fixed step instead,\n"
           "                  rendering every frame before the span (only the span is\n"
           "                  written or measured): the frames of a straight run\n"
           "\n"
           "Benchmark:\n"
           "  --bench         prints per sequence and for the span: frames and wall time\n"
           "                  per frame (first frame, median, 95th percentile, max;\n"
           "                  rendering closed by glFinish), and the loading time split\n"
           "                  into shader compile, mesh import, texture decode, scene\n"
           "                  init, pipeline warm-up and the rest, then the peak\n"
           "                  resident memory split into textures, buffers, their CPU\n"
           "                  copies, decoded audio and the rest\n"
           "  --json FILE     also writes those figures as JSON\n"
           "  --cold-cache    runs with the driver's shader cache off, as a first run on\n"
           "                  a new machine does (MESA_SHADER_CACHE_DISABLE=true)\n"
           "\n"
           "Pipelines:\n"
           "  --record-pipelines FILE  writes the pipeline key of every draw of the span\n"
           "                  (program, vertex layout, textures, targets, state), each\n"
           "                  once, for the warm-up while the show loads; the show reads\n"
           "                  data/pipelines.txt\n"
           "\n"
           "  --quiet         no progress bar (it is also off when standard error is not a\n"
           "                  terminal); the final summary is still printed\n"
           "  --help          this text\n";
}
