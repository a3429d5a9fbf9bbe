// Entry point. Without arguments: the configuration dialog, then the show
// through the demo's three calls. `--dev` runs the dev mode instead
// (LaunchOptions.h). Exit status 0, or 1 when the demo could not start (the
// reason was shown in a message box and on standard error, or no data/
// folder was found), 2 on a bad command line.
#include "app/ConfigDialog.h"
#include "app/DataFolder.h"
#include "app/Demo.h"
#include "app/DemoConfig.h"
#include "app/DevMode.h"
#include "app/LaunchOptions.h"
#include "engine/import/SceneRead.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every path of the show is relative to the folder that holds data/, which
// becomes the working directory (DataFolder.h).
bool moveToDataFolder(const std::string& option)
{
    const DataFolder folder = findDataFolderOnDisk(option);
    if (folder.root.empty() && !option.empty()) {
        std::fprintf(stderr, "prolusa: no data/ folder in %s, the folder given with --data\n",
                     folder.searched.front().c_str());
        return false;
    }
    if (folder.root.empty()) {
        std::fprintf(stderr,
                     "prolusa: no data/ folder in %s; start prolusa from the folder that holds data/ "
                     "(scripts/run.sh does), or name that folder with --data DIR\n",
                     listOfPlaces(folder.searched).c_str());
        return false;
    }
    std::string error;
    if (!enterDataFolder(folder, error)) {
        std::fprintf(stderr, "prolusa: %s\n", error.c_str());
        return false;
    }
    return true;
}

DemoConfig devConfig(const LaunchOptions& options)
{
    DemoConfig config;
    config.width = options.width;
    config.height = options.height;
    config.fullscreen = false;
    config.resizable = true;
    config.musicEnabled = !options.mute;
    return config;
}

} // namespace

int main(int argc, char** argv)
{
    LaunchOptions options;
    std::string error;
    if (!parseLaunchOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "prolusa: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(launchUsage().c_str(), stdout);
        return 0;
    }
    // Frames written by the dev mode go where the program was started.
    std::error_code ignored;
    const std::string startFolder = std::filesystem::current_path(ignored).string();
    if (!moveToDataFolder(options.dataFolder))
        return 1;
    // Before the dialog and the window add threads and a GL context: the
    // FBX reader process is forked from this small process.
    nolvar::startFbxReader();
    auto* config = new DemoConfig;
    if (options.dev)
        *config = devConfig(options);
    else if (!showConfigDialog(*config))
        return 0;
    auto* demo = new Demo(config);
    const bool started = demo->init();
    if (started) {
        if (options.dev)
            DevMode(*demo, options, startFolder).run();
        else
            demo->run();
    }
    demo->shutdown();
    return started ? 0 : 1;
}
