// The command line of `prolusa`. Without arguments the program is the show:
// the configuration dialog, then full screen. `--dev` starts the dev mode
// for demo makers instead: no dialog, a resizable window, the show from
// `--at`, an optional loop, keys to move around, a HUD and live reload,
// and with `--rocket` a connection to a sync editor.
#pragma once

#include <string>
#include <vector>

struct LaunchOptions {
    bool dev = false;
    bool help = false;
    double at = 0.0;        // seconds of show time to start from
    bool loop = false;      // --loop A B given
    double loopFrom = 0.0;  // seconds
    double loopTo = 0.0;    // seconds, later than loopFrom
    int width = 1280;       // window width in pixels
    int height = 720;       // window height in pixels
    bool mute = false;      // the soundtrack plays silenced
    bool paused = false;    // the dev mode starts paused
    bool rocket = false;    // --rocket given: connect to a Rocket sync editor
    std::string rocketAddress; // "HOST[:PORT]", empty for localhost:1338
    std::string dataFolder; // --data DIR: the folder that holds data/, or data/ itself; empty: search
};

// Fills `options` from the arguments after the program name. False, with
// `error` set to one sentence naming the option or value, on an unknown
// option, a missing or malformed value, or a dev option without --dev.
bool parseLaunchOptions(const std::vector<std::string>& arguments, LaunchOptions& options, std::string& error);

// The text of --help.
std::string launchUsage();
