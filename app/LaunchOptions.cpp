// Parsing `prolusa`'s command line into LaunchOptions, and its usage text.
#include "app/LaunchOptions.h"

#include "app/RocketClient.h"

#include <charconv>
#include <cmath>

namespace {

// The whole text must be consumed, so "3s" fails. Negatives and non-finite values such as "inf"
// are refused. "12.5" gives 12.5.
bool parseSeconds(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && rest == end && std::isfinite(value) && value >= 0.0;
}

// The text is split at its first 'x', and each side must parse exactly up to the split or the end.
// "1280x720" passes, while "1280x" and "x720" fail. The bounds are 16 to 16384 for the width and 9
// to 16384 for the height.
bool parseSize(const std::string& text, int& width, int& height)
{
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    const char* end = text.data() + text.size();
    auto first = std::from_chars(text.data(), text.data() + x, width);
    auto second = std::from_chars(text.data() + x + 1, end, height);
    return first.ec == std::errc() && first.ptr == text.data() + x && second.ec == std::errc() && second.ptr == end &&
           width >= 16 && height >= 9 && width <= 16384 && height <= 16384;
}

} // namespace

// Every entry from index 0 is read as an option, so the list must hold only the arguments after
// the program name. The first bad option stops parsing with `error` set. Options given before it
// are already stored in `options`.
bool parseLaunchOptions(const std::vector<std::string>& arguments, LaunchOptions& options, std::string& error)
{
    // This records that a dev-mode option appeared. It is checked after the loop, so --dev may
    // come before or after those options.
    bool devOnly = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // value(k) is the k-th argument after the current option, or null past the end of the
        // list.
        auto value = [&](size_t offset) -> const std::string* {
            return i + offset < arguments.size() ? &arguments[i + offset] : nullptr;
        };
        if (name == "--dev") {
            options.dev = true;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--mute") {
            options.mute = devOnly = true;
        } else if (name == "--paused") {
            options.paused = devOnly = true;
        } else if (name == "--at") {
            if (!value(1) || !parseSeconds(*value(1), options.at)) {
                // When the time is missing, the message quotes an empty string.
                error = "--at needs a time in seconds, not '" + (value(1) ? *value(1) : std::string()) + "'";
                return false;
            }
            devOnly = true;
            i += 1;
        } else if (name == "--loop") {
            // value(2) is checked before value(1) is used, because a second argument implies a
            // first. Equal times are refused: "--loop 5 5" fails.
            if (!value(2) || !parseSeconds(*value(1), options.loopFrom) || !parseSeconds(*value(2), options.loopTo) ||
                options.loopTo <= options.loopFrom) {
                error = "--loop needs two times in seconds, the second later than the first";
                return false;
            }
            options.loop = devOnly = true;
            i += 2;
        } else if (name == "--data") {
            if (!value(1) || value(1)->empty()) {
                error = "--data needs a folder: the one that holds data/";
                return false;
            }
            options.dataFolder = *value(1);
            i += 1;
        } else if (name == "--size") {
            if (!value(1) || !parseSize(*value(1), options.width, options.height)) {
                error = "--size needs WIDTHxHEIGHT in pixels, not '" + (value(1) ? *value(1) : std::string()) + "'";
                return false;
            }
            devOnly = true;
            i += 1;
        } else if (name == "--rocket") {
            options.rocket = devOnly = true;
            // The next argument is taken as the address only when it does not start with '-'. In
            // "--rocket --dev", --dev stays an option and the default address is kept.
            if (value(1) && value(1)->rfind("-", 0) != 0) {
                options.rocketAddress = *value(1);
                i += 1;
            }
            std::string host;
            int port = 0;
            // The address is only checked here, the default one included. `host` and `port` are
            // dropped, and parseRocketAddress fills `error` when the check fails.
            if (!parseRocketAddress(options.rocketAddress, host, port, error))
                return false;
        } else {
            error = "unknown option '" + name + "' (--help lists them)";
            return false;
        }
    }
    // --help lifts the requirement, so "--help --mute" still succeeds and the usage text can be
    // shown.
    if (devOnly && !options.dev && !options.help) {
        error = "--at, --loop, --size, --mute, --paused and --rocket belong to the dev mode; add --dev";
        return false;
    }
    return true;
}

std::string launchUsage()
{
    // This text must match the parser above and the key bindings. The option list and the default
    // 1280x720 are given here, so it needs updating when either changes.
    return "Usage: prolusa [--data DIR]          the show: configuration dialog, then full screen\n"
           "       prolusa --dev [--at SECONDS] [--loop A B] [--size WxH] [--mute] [--paused]\n"
           "                     [--rocket [HOST[:PORT]]]\n"
           "                     [--data DIR]\n"
           "\n"
           "The show's files are read from a folder named data/, looked for in the working\n"
           "directory, then beside the program, then in the installed copy\n"
           "(<prefix>/share/prolusa for the program in <prefix>/bin).\n"
           "  --data DIR     read them from DIR/data (or from DIR itself if it is a data/\n"
           "                 folder) and look nowhere else\n"
           "\n"
           "Dev mode: no dialog, a resizable window, the show from --at (default 0) with the\n"
           "music at the same place, the HUD on, and, when data/ is a checkout's, every\n"
           "file under data/shaders/, data/tracks/, data/textures/ and\n"
           "tools/content/tracks/sync.tracks reloaded when it changes on disk.\n"
           "  --at SECONDS   start there\n"
           "  --loop A B     play the span from A to B seconds over and over\n"
           "  --size WxH     window size in pixels (default 1280x720)\n"
           "  --mute         the soundtrack plays silenced\n"
           "  --paused       start paused at --at (Space plays)\n"
           "  --rocket [HOST[:PORT]]\n"
           "                 connect to a Rocket sync editor (default localhost:1338):\n"
           "                 its keys apply live, its row seeks, its pause pauses, its\n"
           "                 save writes the keys into tools/content/tracks/sync.tracks\n"
           "\n"
           "Keys: Space pause/resume; Left/Right 1 s back/on (Shift: 8 s); PageUp/PageDown\n"
           "previous/next timeline event; L loop the current sequence (again: no loop);\n"
           "Home back to 0; F1 HUD on/off; F12 write the frame as prolusa-<time>.png in the\n"
           "working directory; T the HUD's track editor (Up/Down rows, Left/Right tracks,\n"
           "Enter type a value, Insert/Delete keys, I or 1-4 interpolation, Ctrl+Up/Down\n"
           "move a key, Ctrl+Z/Ctrl+Y undo/redo, Ctrl+S save); Escape quit (asking first\n"
           "when edited keys are not saved).\n";
}
