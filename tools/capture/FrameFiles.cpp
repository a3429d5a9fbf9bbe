// PNG output through libpng and video output through an ffmpeg child
// process. ffmpeg is started with posix_spawn and an argument vector, so the
// output path reaches it as one argument and never passes through a shell.
#include "tools/capture/FrameFiles.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

// The process environment, passed to posix_spawn so that ffmpeg inherits PATH and the rest
// unchanged.
extern char** environ;

namespace {

// Writes one line on standard error as "operation: subject: reason" and flushes it at once.
void report(const char* operation, const std::string& subject, const char* reason)
{
    std::fprintf(stderr, "%s: %s: %s\n", operation, subject.c_str(), reason);
    std::fflush(stderr);
}

// Uses fixed six decimals, so 2.5 becomes "2.500000" and ffmpeg gets plain decimal text for rates
// and times, never an exponent form.
std::string formatSeconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// Zero-padded to six digits so the names sort in frame order. ("shots", 42) and ("shots/", 42)
// both give "shots/frame-000042.png"; past 999999 the number just grows wider.
std::string numberedFramePath(const std::string& directory, size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", index);
    return endsWith(directory, "/") ? directory + name : directory + "/" + name;
}

// Searches the PATH entries in order, falling back to "/usr/bin:/bin" when PATH is unset. An empty
// entry stands for the working directory. The first regular file that the process may execute
// wins, and an empty string means none was found.
std::string findOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// Input 0 is raw RGB from standard input at the given size and rate. Input 1 is the soundtrack,
// starting at audioStart and lasting audioDuration. The trailing "?" makes the audio mapping
// optional. WebM gets VP9 and Opus, anything else H.264 and AAC. -shortest ends the file with the
// shorter stream, and the output path comes last, as one argument.
std::vector<std::string> VideoPipe::arguments(const std::string& path, const Format& format)
{
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", format.width, format.height);
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
        "rgb24", "-s", size, "-r", formatSeconds(format.fps), "-i", "-", "-ss", formatSeconds(format.audioStart),
        "-t", formatSeconds(format.audioDuration), "-i", format.soundtrack, "-map", "0:v:0", "-map", "1:a:0?"};
    if (endsWith(path, ".webm"))
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-pix_fmt", "yuv420p", "-c:a", "libopus"});
    else
        args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18", "-c:a", "aac", "-b:a", "192k"});
    args.insert(args.end(), {"-shortest", path});
    return args;
}

// The pipe's write end stays in this process as `input`, and its read end becomes ffmpeg's
// standard input. argv points into `args`, which lives past the spawn call. posix_spawn returns
// its error number instead of setting errno, hence strerror(failed).
bool VideoPipe::open(const std::string& ffmpeg, const std::string& path, const Format& wanted)
{
    format = wanted;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        report("VideoPipe::open", path, std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both ends close on exec; the copy on standard input stays open.
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    std::vector<std::string> args = arguments(path, format);
    args.insert(args.begin(), ffmpeg);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int failed = posix_spawn(&child, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (failed != 0) {
        ::close(ends[1]);
        child = -1;
        report("VideoPipe::open", ffmpeg, std::strerror(failed));
        return false;
    }
    input = ends[1];
    return true;
}

bool VideoPipe::write(const std::uint8_t* rgb)
{
    // One frame is width × height × 3 bytes, e.g. 1280×720 gives 2,764,800. The loop resumes after
    // partial writes and retries interrupted ones.
    size_t remaining = static_cast<size_t>(format.width) * format.height * 3;
    while (input >= 0 && remaining > 0) {
        ssize_t written = ::write(input, rgb, remaining);
        if (written < 0 && errno == EINTR)
            continue;
        // A failed or zero-byte write closes the pipe for good, so every later write returns false
        // at once.
        if (written <= 0) {
            report("VideoPipe::write", "ffmpeg", "the encoder stopped reading frames");
            ::close(input);
            input = -1;
            return false;
        }
        rgb += written;
        remaining -= static_cast<size_t>(written);
    }
    return input >= 0;
}

bool VideoPipe::close()
{
    // Closing the write end gives ffmpeg end of input, so it can finish the file while waitpid
    // waits for it.
    if (input >= 0) {
        ::close(input);
        input = -1;
    }
    if (child < 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    child = -1;
    // Only a normal exit with status 0 counts as success; a child ended by a signal counts as a
    // failure.
    bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!clean)
        report("VideoPipe::close", "ffmpeg", "the encoder failed (its message is above)");
    return clean;
}

// Waits for a child that is still running when the pipe is destroyed. After an explicit close,
// `child` is -1 and nothing happens.
VideoPipe::~VideoPipe()
{
    if (child >= 0)
        close();
}

// A bare file name is checked against the working directory. Write permission is asked of the file
// when it exists, and otherwise of its folder, which must allow the file to be created.
bool canWriteFile(const std::string& path, std::string& reason)
{
    std::filesystem::path file(path);
    std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        reason = "no such directory: " + folder.string();
        return false;
    }
    if (std::filesystem::is_directory(file, error)) {
        reason = "it is a directory";
        return false;
    }
    bool exists = std::filesystem::exists(file, error);
    if (access(exists ? path.c_str() : folder.c_str(), W_OK) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

// Creates every missing level of the path, and one that already exists is not an error. Write
// access is checked afterwards, because an existing directory may still be read-only.
bool prepareDirectory(const std::string& directory, std::string& reason)
{
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        reason = error.message();
        return false;
    }
    if (access(directory.c_str(), W_OK) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}
