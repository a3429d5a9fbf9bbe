// The dev mode's live reload: files changed on disk reach the running show
// within a frame. A shader file rebuilds every program that reads it
// (directly or through #include); a program that fails keeps the last good
// one running. The sync tracks' text source is compiled again and the
// tracks re-read; a track file is re-read; a 2D texture is loaded again in
// place. Failures are printed once on standard error and kept for the HUD
// until the next successful reload of the same kind.
#pragma once

#include "app/FileWatcher.h"
#include "show/ShaderFolder.h"

#include <string>
#include <vector>

class SyncTracks;

struct LiveReloadPaths {
    std::string shaders{shaderFolder};
    std::string tracks = "data/tracks";
    std::string textures = "data/textures";
    std::string trackSource = "tools/content/tracks/sync.tracks";
    std::string trackCompiler = "tools/content/tracks/compile_tracks.py";
};

class LiveReload {
public:
    LiveReload(SyncTracks& sync, LiveReloadPaths paths = {});

    // Starts watching the folders; false when none can be watched.
    bool start();
    // Reloads what changed since the last call; the number of files acted on.
    int poll();
    // Reacts to a change of the file at `path` (what poll does per file).
    void fileChanged(const std::string& path);

    // The diagnostics of the last failed reload, empty while all is well.
    const std::string& failure() const { return lastFailure; }
    // One line per reload, newest last (at most a few).
    const std::vector<std::string>& log() const { return lines; }

private:
    void reloadShader(const std::string& path);
    void reloadTrackSource();
    void reloadTracks(const std::string& what);
    void reloadTexture(const std::string& path);
    void succeeded(const std::string& line);
    void failed(const std::string& line, const std::string& diagnostics);

    SyncTracks& sync;
    LiveReloadPaths paths;
    FileWatcher watcher;
    std::string lastFailure;
    std::vector<std::string> lines;
};
