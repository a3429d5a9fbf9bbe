// The isolated read: a forked child runs readFbxScene under the limits and
// hands the scene over in memory files (SceneTransfer.h), or writes its error
// text; the parent waits on a pidfd with the time limit, kills the child
// when a limit is passed, and reads the scene back.
//
// The child is a copy of a process that may hold a GL context and other
// threads. It makes no GL call, touches no file but the FBX file and the
// memory files, and ends with _exit: no atexit handlers, no flushing of the
// parent's stdio buffers, no destructor of the scene (aiScene's destructor
// is one of the places damaged files crash Assimp). Should a lock held by
// another thread at the fork never be released in the child, the time limit
// ends it.
#include "engine/import/SceneRead.h"

#include "engine/import/SceneTransfer.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>

namespace nolvar {
namespace {

using Clock = std::chrono::steady_clock;

// Exit codes of the child; the result file holds the scene or the error.
enum ChildExit : int {
    exitRead = 0,             // the scene, sent and delivered before the exit
    exitImportFailed = 3,     // error text
    exitInitializeFailed = 4, // error text
    exitOutOfMemory = 5,      // nothing
    exitNotStarted = 6,       // nothing: the child could not set itself up
};

constexpr std::chrono::milliseconds residentCheckInterval{5}; // sanitizer builds only

class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd(fd) {}
    ~UniqueFd()
    {
        if (fd >= 0)
            close(fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }

private:
    int fd;
};

std::string systemError(const std::string& path, const char* what)
{
    return "reading " + path + ": " + what + ": " + std::strerror(errno);
}

// Field `field` (0 size, 1 resident) of /proc/<pid>/statm, in bytes.
std::optional<std::size_t> memoryOf(const std::string& process, int field)
{
    std::ifstream statm("/proc/" + process + "/statm");
    std::size_t pages[2] = {};
    if (!(statm >> pages[0] >> pages[1]))
        return std::nullopt;
    return pages[field] * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// --- The child --------------------------------------------------------------

// The memory files the child writes, its result (the scene's structure, or
// the reason it failed), the meshes' arrays (SceneTransfer.h) and its
// standard error stream, and the event by which it tells that the scene is
// complete: the parent goes on at once while the child's exit (the release
// of its memory) runs on another core.
struct ChildFiles {
    UniqueFd result{memfd_create("prolusa-fbx-result", MFD_CLOEXEC)};
    UniqueFd arrays{memfd_create("prolusa-fbx-arrays", MFD_CLOEXEC)};
    UniqueFd log{memfd_create("prolusa-fbx-log", MFD_CLOEXEC)};
    UniqueFd delivered{eventfd(0, EFD_CLOEXEC)};

    bool made() const { return result && arrays && log && delivered; }
};

// The child's address space may grow by `bytes`: Assimp's allocations then
// fail with std::bad_alloc instead of taking the machine's memory.
void limitAddressSpace(std::size_t bytes)
{
    if (const auto size = memoryOf("self", 0)) {
        const rlimit limit{*size + bytes, *size + bytes};
        setrlimit(RLIMIT_AS, &limit);
    }
}

int readInto(const std::string& path, const ChildFiles& files)
{
    ReadFailure failure;
    aiScene* scene = readFbxScene(path, failure).release(); // never destroyed, see above
    if (!scene) {
        if (failure.error == std::bad_alloc().what())
            return exitOutOfMemory;
        writeFully(files.result.get(), failure.error.data(), failure.error.size());
        return failure.step == "Initialize" ? exitInitializeFailed : exitImportFailed;
    }
    std::string error;
    if (!sendScene(*scene, files.result.get(), files.arrays.get(), error)) {
        ftruncate(files.result.get(), 0);
        writeFully(files.result.get(), error.data(), error.size());
        return exitImportFailed;
    }
    eventfd_write(files.delivered.get(), 1);
    return exitRead;
}

[[noreturn]] void runChild(const std::string& path, const ReadLimits& limits, const ChildFiles& files, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent || dup2(files.log.get(), STDERR_FILENO) < 0)
        _exit(exitNotStarted);
    const rlimit noCoreFiles{0, 0};
    setrlimit(RLIMIT_CORE, &noCoreFiles);
    if constexpr (!sanitizedBuild)
        limitAddressSpace(limits.memoryBytes);
    // The free memory of the parent's heap, which the read would reuse,
    // goes back to the system: a page written afresh costs the child less
    // than a copy of the parent's page (for the 100k-triangle benchmark file
    // a fifth of the read's time).
    malloc_trim(0);
    int code = exitOutOfMemory;
    try {
        code = readInto(path, files);
    } catch (const std::bad_alloc&) {
    }
    _exit(code);
}

// --- The parent -------------------------------------------------------------

struct ChildEnd {
    bool delivered = false;  // the scene is complete; the child is not waited for yet
    int status = 0;          // as from waitpid, when not delivered
    bool overTime = false;   // killed at the time limit
    bool overMemory = false; // killed at the resident-memory limit
};

bool killedBy(const ChildEnd& end, int signal)
{
    return WIFSIGNALED(end.status) && WTERMSIG(end.status) == signal;
}

void reap(pid_t child, int& status)
{
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// Waits until the child delivers its scene or its pidfd becomes readable
// (it has ended), at most until the deadline; in sanitizer builds it wakes
// every few milliseconds to compare the child's resident memory with the
// limit.
ChildEnd watchChild(pid_t child, int pidfd, const ChildFiles& files, const ReadLimits& limits,
                    std::size_t residentBase)
{
    const Clock::time_point deadline = Clock::now() + limits.time;
    ChildEnd end;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            end.overTime = true;
            break;
        }
        const auto wait = sanitizedBuild ? std::min<std::chrono::nanoseconds>(left, residentCheckInterval) : left;
        const timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000),
                               static_cast<long>(wait.count() % 1'000'000'000)};
        pollfd events[] = {{files.delivered.get(), POLLIN, 0}, {pidfd, POLLIN, 0}};
        if (ppoll(events, 2, &timeout, nullptr) > 0) {
            end.delivered = (events[0].revents & POLLIN) != 0;
            break;
        }
        if constexpr (sanitizedBuild) {
            const auto resident = memoryOf(std::to_string(child), 1);
            if (resident && *resident > residentBase + limits.memoryBytes) {
                end.overMemory = true;
                break;
            }
        }
    }
    if (end.delivered)
        return end;
    if (end.overTime || end.overMemory)
        kill(child, SIGKILL);
    reap(child, end.status);
    end.overTime = end.overTime && killedBy(end, SIGKILL);
    end.overMemory = end.overMemory && killedBy(end, SIGKILL);
    return end;
}

std::string seconds(std::chrono::milliseconds time)
{
    if (time.count() % 1000 == 0)
        return std::to_string(time.count() / 1000) + " s";
    return std::to_string(time.count()) + " ms";
}

std::string memoryLimitError(const std::string& path, const ReadLimits& limits)
{
    return "reading " + path + " exceeded the memory limit of " + std::to_string(limits.memoryBytes >> 20) + " MiB";
}

std::string fileText(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    off_t offset = 0;
    while ((count = pread(fd, buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
    return text;
}

// The reason the child gave, or a stand-in when it gave none.
std::string reasonGiven(int result, const std::string& path)
{
    const std::string reason = fileText(result);
    return reason.empty() ? "reading " + path + " failed without a reason" : reason;
}

// The line of the child's standard error that says why it ended: a
// sanitizer's "SUMMARY:" line when there is one (the last line of its report
// only says that it aborts), else the last line (Assimp's assertion text).
std::string lastWords(const std::string& log)
{
    constexpr std::size_t longest = 200;
    std::size_t start = log.rfind("SUMMARY: ");
    if (start == std::string::npos) {
        const std::size_t last = log.find_last_not_of(" \t\r\n");
        if (last == std::string::npos)
            return std::string();
        const std::size_t newline = log.rfind('\n', last);
        start = newline == std::string::npos ? 0 : newline + 1;
    }
    const std::size_t end = std::min(log.find_first_of("\r\n", start), log.size());
    return log.substr(start, std::min(end - start, longest));
}

// `reason` with the child's last words, if any.
std::string withLastWords(std::string reason, const std::string& log)
{
    const std::string words = lastWords(log);
    return words.empty() ? reason : reason + ": " + words;
}

std::string signalError(const std::string& path, int signal)
{
    const char* name = sigabbrev_np(signal);
    return "reading " + path + " crashed with signal " + (name ? "SIG" + std::string(name) : std::to_string(signal)) +
           " (" + strsignal(signal) + ")";
}

// Whether `code` is one of the child's own exit codes for a failed read,
// not one of a sanitizer that ended it. (A read that succeeded is known by
// its delivery.)
bool ownExit(int code)
{
    switch (code) {
    case exitImportFailed:
    case exitInitializeFailed:
    case exitOutOfMemory:
    case exitNotStarted: return true;
    default: return false;
    }
}

// The failure a child's end stands for; empty when it read the file. What
// the child wrote to standard error goes to ours, unless it crashed: then
// its last line joins the reason.
std::optional<ReadFailure> failureOf(const ChildEnd& end, const std::string& path, const ReadLimits& limits,
                                     const ChildFiles& files)
{
    const std::string log = fileText(files.log.get());
    if (end.delivered) {
        std::cerr << log << std::flush;
        return std::nullopt;
    }
    if (end.overTime)
        return ReadFailure{"Import", "reading " + path + " exceeded the time limit of " + seconds(limits.time)};
    if (end.overMemory)
        return ReadFailure{"Import", memoryLimitError(path, limits)};
    if (WIFSIGNALED(end.status))
        return ReadFailure{"Import", withLastWords(signalError(path, WTERMSIG(end.status)), log)};
    const int code = WEXITSTATUS(end.status);
    if (!ownExit(code))
        return ReadFailure{"Import",
                           withLastWords("reading " + path + " ended with exit status " + std::to_string(code), log)};
    std::cerr << log << std::flush;
    switch (code) {
    case exitImportFailed: return ReadFailure{"Import", reasonGiven(files.result.get(), path)};
    case exitInitializeFailed: return ReadFailure{"Initialize", reasonGiven(files.result.get(), path)};
    case exitOutOfMemory: return ReadFailure{"Import", memoryLimitError(path, limits)};
    default:
        return ReadFailure{"Import", "reading " + path + ": the import process could not start"};
    }
}

} // namespace

std::unique_ptr<aiScene> readFbxSceneIsolated(const std::string& path, const ReadLimits& limits,
                                              ReadFailure& failure)
{
    const ChildFiles files;
    if (!files.made()) {
        failure = {"Import", systemError(path, "the import process's files cannot be made")};
        return nullptr;
    }
    const std::size_t residentBase = sanitizedBuild ? memoryOf("self", 1).value_or(0) : 0;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        failure = {"Import", systemError(path, "the import process cannot be started")};
        return nullptr;
    }
    if (child == 0)
        runChild(path, limits, files, parent);
    const UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    if (!pidfd) {
        failure = {"Import", systemError(path, "the import process cannot be watched")};
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return nullptr;
    }
    const ChildEnd end = watchChild(child, pidfd.get(), files, limits, residentBase);
    if (auto childFailure = failureOf(end, path, limits, files)) {
        failure = std::move(*childFailure);
        return nullptr;
    }
    std::string error;
    auto scene = receiveScene(files.result.get(), files.arrays.get(), error);
    if (!scene)
        failure = {"Import", "reading " + path + ": " + error};
    int status = 0;
    reap(child, status);
    return scene;
}

} // namespace nolvar
