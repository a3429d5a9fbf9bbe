// Changed files to reloads: shaders rebuild the programs that read them, the
// sync tracks are compiled and read again, 2D textures reloaded in place.
#include "app/LiveReload.h"

#include "engine/gpu/Program.h"
#include "engine/gpu/ShaderPreprocessor.h"
#include "engine/gpu/TextureManager.h"
#include "timeline/SyncTracks.h"

#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

// How many reload lines the HUD log keeps; succeeded and failed both drop the oldest line once a
// seventh arrives, so the log holds the six newest.
const size_t logLines = 6; // reload lines kept for the HUD

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare clamps the compared length to the text, so a text shorter than the prefix just
    // compares unequal and needs no size check.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Runs `command` and returns its exit status, its output in `output`.
int runCommand(const std::string& command, std::string& output)
{
    // Appending 2>&1 sends the command's error stream into the same pipe, so a failing track
    // compiler's messages end up in `output` too.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe)
        return -1;
    std::array<char, 512> chunk;
    while (size_t read = std::fread(chunk.data(), 1, chunk.size(), pipe.get()))
        output.append(chunk.data(), read);
    // The pointer is released before pclose so the deleter does not close the pipe a second time;
    // the caller treats any nonzero status as a failure.
    return pclose(pipe.release());
}

// Sends what the standard error stream receives into a string while alive.
class CapturedErrors {
public:
    // `text` is declared before `previous`, so it is already built when its buffer is handed to
    // std::cerr; swapping the two members would redirect cerr into an unconstructed stream.
    CapturedErrors() : previous(std::cerr.rdbuf(text.rdbuf())) {}
    ~CapturedErrors() { std::cerr.rdbuf(previous); }
    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
    std::streambuf* previous;
};

} // namespace

LiveReload::LiveReload(SyncTracks& sync, LiveReloadPaths paths) : sync(sync), paths(std::move(paths)) {}

bool LiveReload::start()
{
    bool any = false;
    const size_t slash = paths.trackSource.find_last_of('/');
    // The folder of the track source is watched so edits to it are seen, e.g.
    // "tools/content/tracks/sync.tracks" gives "tools/content/tracks"; a bare file name gives ".".
    const std::string sourceFolder = slash == std::string::npos ? "." : paths.trackSource.substr(0, slash);
    for (const std::string& folder : {paths.shaders, paths.tracks, paths.textures, sourceFolder})
        any = watcher.watch(folder) || any;
    return any;
}

int LiveReload::poll()
{
    const std::vector<std::string> changed = watcher.changes();
    for (const std::string& path : changed)
        fileChanged(path);
    return static_cast<int>(changed.size());
}

void LiveReload::fileChanged(const std::string& path)
{
    // The exact track source path is tested first; the trailing "/" on each folder keeps a sibling
    // such as "shaders2/x" from matching, and only ".track" files count in the tracks folder.
    if (path == paths.trackSource)
        reloadTrackSource();
    else if (startsWith(path, paths.shaders + "/"))
        reloadShader(path);
    else if (startsWith(path, paths.tracks + "/") && endsWith(path, ".track"))
        reloadTracks(path);
    else if (startsWith(path, paths.textures + "/"))
        reloadTexture(path);
}

void LiveReload::reloadShader(const std::string& path)
{
    const auto readers = nolvar::Program::readingFile(nolvar::canonicalShaderPath(path));
    // A shader that no program reads, directly or through an include, is ignored and adds no log
    // line.
    if (readers.empty())
        return;
    int failures = 0;
    std::string diagnostics;
    {
        // The block ends the capture before failed() runs, so its report reaches the real standard
        // error; every program is reloaded even after one fails.
        CapturedErrors errors;
        for (const auto& program : readers)
            failures += program->reload() ? 0 : 1;
        diagnostics = errors.str();
    }
    if (failures > 0) {
        failed("reload: " + path + ": " + std::to_string(failures) + " of " + std::to_string(readers.size()) +
                   " programs failed; the last good ones keep running",
               diagnostics);
        return;
    }
    succeeded("reload: " + path + ": " + std::to_string(readers.size()) + " programs rebuilt");
}

void LiveReload::reloadTrackSource()
{
    std::string output;
    const int status = runCommand("/usr/bin/python3 " + paths.trackCompiler + " " + paths.trackSource + " " +
                                      paths.tracks, output);
    if (status != 0) {
        failed("reload: " + paths.trackSource + ": the track compiler failed; the tracks are unchanged", output);
        return;
    }
    // The compiler has rewritten the track files, so they are read again and logged under the
    // source path.
    reloadTracks(paths.trackSource);
}

void LiveReload::reloadTracks(const std::string& what)
{
    sync.reload();
    succeeded("reload: " + what + ": tracks read again");
}

void LiveReload::reloadTexture(const std::string& path)
{
    std::vector<std::string> names;
    std::string diagnostics;
    {
        CapturedErrors errors;
        names = nolvar::TextureManager::instance().reloadFile(path);
        diagnostics = errors.str();
    }
    if (names.empty()) {
        // No names and no diagnostics means the file is not a loaded texture, so it is ignored
        // silently.
        if (!diagnostics.empty())
            failed("reload: " + path + ": not loaded", diagnostics);
        return;
    }
    succeeded("reload: " + path + ": " + std::to_string(names.size()) + " textures loaded again");
}

void LiveReload::succeeded(const std::string& line)
{
    // Any success clears the stored failure, whichever kind of reload failed before.
    lastFailure.clear();
    lines.push_back(line);
    if (lines.size() > logLines)
        lines.erase(lines.begin());
}

void LiveReload::failed(const std::string& line, const std::string& diagnostics)
{
    // The failure text shown by the HUD is the line followed by the captured diagnostics, printed
    // here once.
    lastFailure = line + "\n" + diagnostics;
    std::cerr << line << "\n" << diagnostics << std::flush;
    lines.push_back(line);
    if (lines.size() > logLines)
        lines.erase(lines.begin());
}
