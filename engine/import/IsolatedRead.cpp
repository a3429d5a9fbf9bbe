// The parent's side of the isolated read: a reader process
// (ReaderProcess.cpp), forked once and kept, reads each file under the
// limits and hands the scene over in memory files (SceneTransfer.h), or
// writes its error text. The parent sends it one request at a time over a
// socket, waits for its answer within the time limit, kills it when a limit
// is passed, and reads the scene back.
//
// Keeping the reader between files matters for speed: a fresh child pays for
// its fork and for every page of heap it touches, which for the
// 100k-triangle benchmark file made the isolated read a third slower than
// the in-process one; a kept reader reuses its warm heap. After any read
// that did not deliver a scene (an Assimp error, a crash, a limit), the
// reader is gone and the next read starts a new one. A delivered scene is
// freed by the reader while the parent reads it back; the read ends when the
// reader is ready again, so a reader that crashes while freeing (Assimp does
// on some damaged files) is told of as the read's own warning, and the next
// read starts a new one.
//
// Whatever the reader wrote goes through oneLine (DiagnosticText.h): its
// warnings line by line, its crash report only as the one line that says
// why it ended.
//
// The reader is a copy of a process that may hold a GL context and other
// threads (unless startFbxReader ran first thing in main). Should a lock
// held by another thread at the fork never be released in it, the time
// limit ends it.
#include "engine/import/SceneRead.h"

#include "engine/gpu/DiagnosticText.h"
#include "engine/import/ReaderProtocol.h"
#include "engine/import/SceneTransfer.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace nolvar {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds residentCheckInterval{5}; // sanitizer builds only

std::string systemError(const std::string& path, const char* what)
{
    return "reading " + path + ": " + what + ": " + std::strerror(errno);
}

// The two memory files of one read: its result (the scene's structure, or
// the reason it failed) and the meshes' arrays (SceneTransfer.h).
struct ReadFiles {
    UniqueFd result{memfd_create("prolusa-fbx-result", MFD_CLOEXEC)};
    UniqueFd arrays{memfd_create("prolusa-fbx-arrays", MFD_CLOEXEC)};

    bool made() const { return result && arrays; }
};

// How a request ended.
struct ReadEnd {
    std::optional<ReaderAnswer> answer; // what the reader answered, if it did
    std::uint32_t logBytes = 0;         // the length of its log when it answered
    std::string log;                    // what the reader wrote to its standard output and error meanwhile
    int status = 0;                     // as from waitpid, when the reader ended without answering
    bool overTime = false;              // killed at the time limit
    bool overMemory = false;            // killed at the resident-memory limit
};

bool killedBy(const ReadEnd& end, int signal)
{
    return WIFSIGNALED(end.status) && WTERMSIG(end.status) == signal;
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

// The bytes of the file `fd` from `from` up to `to`.
std::string fileText(int fd, off_t from = 0, off_t to = std::numeric_limits<off_t>::max())
{
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    off_t offset = from;
    while (offset < to && (count = pread(fd, buffer, std::min<off_t>(sizeof buffer, to - offset), offset)) > 0) {
        text.append(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
    return text;
}

// The reason the reader gave, or a stand-in when it gave none.
std::string reasonGiven(int result, const std::string& path)
{
    const std::string reason = fileText(result);
    return reason.empty() ? "reading " + path + " failed without a reason" : oneLine(reason);
}

// Writes the reader's log to standard error, each line through oneLine.
void passOn(const std::string& log)
{
    constexpr std::size_t longestLine = 4 * longestQuote; // the reader's own warnings name whole paths
    std::size_t begin = 0;
    while (begin < log.size()) {
        const std::size_t end = std::min(log.find('\n', begin), log.size());
        const std::string_view line = std::string_view(log).substr(begin, end - begin);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos)
            std::cerr << oneLine(line, longestLine) << '\n';
        begin = end + 1;
    }
    std::cerr << std::flush;
}

// The line of the reader's standard error that says why it ended: a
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
    return oneLine(std::string_view(log).substr(start, end - start), longest);
}

// `reason` with the reader's last words, if any.
std::string withLastWords(std::string reason, const std::string& log)
{
    const std::string words = lastWords(log);
    return words.empty() ? reason : reason + ": " + words;
}

// How a reader that did not answer ended: "crashed with signal SIGABRT
// (Aborted)" or "ended with exit status 1", with its last words.
std::string endingOf(const ReadEnd& end)
{
    if (!WIFSIGNALED(end.status))
        return withLastWords("ended with exit status " + std::to_string(WEXITSTATUS(end.status)), end.log);
    const int signal = WTERMSIG(end.status);
    const char* name = sigabbrev_np(signal);
    return withLastWords("crashed with signal " + (name ? "SIG" + std::string(name) : std::to_string(signal)) + " (" +
                             strsignal(signal) + ")",
                         end.log);
}

// The failure a request's end stands for; empty when the scene was read.
// What the reader wrote to standard error goes to ours, unless it crashed:
// then its last line joins the reason.
std::optional<ReadFailure> failureOf(const ReadEnd& end, const std::string& path, const ReadLimits& limits,
                                     int result)
{
    if (end.overTime)
        return ReadFailure{"Import", "reading " + path + " exceeded the time limit of " + seconds(limits.time)};
    if (end.overMemory)
        return ReadFailure{"Import", memoryLimitError(path, limits)};
    if (!end.answer && !WIFSIGNALED(end.status) && WEXITSTATUS(end.status) == exitNotStarted)
        return ReadFailure{"Import", withLastWords("reading " + path + ": the import process could not start", end.log)};
    if (!end.answer)
        return ReadFailure{"Import", "reading " + path + " " + endingOf(end)};
    passOn(end.log);
    switch (*end.answer) {
    case answerRead: return std::nullopt;
    case answerInitializeFailed: return ReadFailure{"Initialize", reasonGiven(result, path)};
    case answerOutOfMemory: return ReadFailure{"Import", memoryLimitError(path, limits)};
    default: return ReadFailure{"Import", reasonGiven(result, path)};
    }
}

// The one line that tells of a reader that delivered the scene of `path`
// and then did not free it: it crashed, or passed the time limit.
std::string freeingFailure(const ReadEnd& end, const std::string& path, const ReadLimits& limits)
{
    const std::string how = end.overTime ? "did not finish freeing it within " + seconds(limits.time) : endingOf(end);
    return "warn: importScene: reading " + path + " delivered its scene, then the reader " + how +
           "; the scene is kept, and the next read starts a new reader";
}

// The reader process as the parent sees it: started on the first read (or
// by startFbxReader), kept while it delivers scenes, replaced after a read
// that did not. One read at a time.
class Reader {
public:
    ~Reader() { stop(); }

    std::mutex mutex;

    // Starts the reader unless it runs; false, with errno set, when it
    // cannot be started.
    bool start()
    {
        if (pid > 0)
            return true;
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) < 0)
            return false;
        UniqueFd parentEnd(ends[0]), readerEnd(ends[1]);
        UniqueFd newLog(memfd_create("prolusa-fbx-log", MFD_CLOEXEC));
        if (!newLog)
            return false;
        const pid_t self = getpid();
        const pid_t child = fork();
        if (child < 0)
            return false;
        if (child == 0) {
            parentEnd.reset(); // else the reader would hold its own socket open and never see the parent go
            serveReads(readerEnd.get(), newLog.get(), self);
        }
        UniqueFd newPidfd(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
        if (!newPidfd) {
            const int reason = errno;
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            errno = reason;
            return false;
        }
        pid = child;
        socket = std::move(parentEnd);
        pidfd = std::move(newPidfd);
        log = std::move(newLog);
        return true;
    }

    // Ends the reader and waits for it; `status` as from waitpid.
    int stop(bool kill = true)
    {
        int status = 0;
        if (pid <= 0)
            return status;
        if (kill)
            ::kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        socket.reset();
        pidfd.reset();
        log.reset();
        return status;
    }

    // Sends the request for `path` with its files. False when the reader
    // has gone (it is then stopped).
    bool send(const std::string& path, const ReadLimits& limits, const ReadFiles& files)
    {
        Request request{};
        request.memoryBytes = limits.memoryBytes;
        const std::size_t pathSize = std::min(path.size(), sizeof request.path - 1);
        std::memcpy(request.path, path.data(), pathSize);
        alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
        iovec data{&request, offsetof(Request, path) + pathSize + 1};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(2 * sizeof(int));
        const int fds[2] = {files.result.get(), files.arrays.get()};
        std::memcpy(CMSG_DATA(header), fds, sizeof fds);
        if (sendmsg(socket.get(), &message, MSG_NOSIGNAL) < 0) {
            stop();
            return false;
        }
        return true;
    }

    // Waits for the answer to the request sent, at most the time limit; in
    // sanitizer builds it wakes every few milliseconds to compare the
    // reader's resident memory with the limit. A reader that answered
    // anything but "read", or did not answer, is stopped.
    ReadEnd await(const ReadLimits& limits, std::size_t residentBase)
    {
        ReadEnd end;
        const Clock::time_point deadline = Clock::now() + limits.time;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                end.overTime = true;
                break;
            }
            const auto wait = sanitizedBuild ? std::min<std::chrono::nanoseconds>(left, residentCheckInterval) : left;
            if (waitForAnswer(wait, end))
                break;
            if constexpr (sanitizedBuild) {
                const auto resident = memoryOf(std::to_string(pid), 1);
                if (resident && *resident > residentBase + limits.memoryBytes) {
                    end.overMemory = true;
                    break;
                }
            }
        }
        end.log = end.answer ? fileText(log.get(), 0, end.logBytes) : fileText(log.get());
        if (end.answer == answerRead)
            return end;
        end.status = stop(!end.answer || end.overTime || end.overMemory);
        end.overTime = end.overTime && killedBy(end, SIGKILL);
        end.overMemory = end.overMemory && killedBy(end, SIGKILL);
        return end;
    }

    // After a delivered scene: waits, at most the time limit, for the
    // reader to free it and say "idle". Empty when it did; else how it
    // ended, with what it wrote after delivering (it is then stopped).
    std::optional<ReadEnd> awaitFreed(const ReadLimits& limits, std::uint32_t deliveredLogBytes)
    {
        ReadEnd end;
        const bool came = waitForAnswer(limits.time, end);
        if (came && end.answer == answerIdle)
            return std::nullopt;
        end.answer.reset();
        end.log = fileText(log.get(), deliveredLogBytes);
        end.status = stop();
        end.overTime = !came && killedBy(end, SIGKILL);
        return end;
    }

    std::size_t resident() const { return sanitizedBuild ? memoryOf(std::to_string(pid), 1).value_or(0) : 0; }

private:
    // Waits up to `wait` for an answer or the reader's end; true when either
    // came (the answer, if any, in `end`).
    bool waitForAnswer(std::chrono::nanoseconds wait, ReadEnd& end)
    {
        const timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000),
                               static_cast<long>(wait.count() % 1'000'000'000)};
        pollfd events[] = {{socket.get(), POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
        if (ppoll(events, 2, &timeout, nullptr) <= 0)
            return false;
        Answer answer{};
        if ((events[0].revents & POLLIN) && recv(socket.get(), &answer, sizeof answer, 0) == sizeof answer) {
            end.answer = static_cast<ReaderAnswer>(answer.code);
            end.logBytes = answer.logBytes;
        }
        return true;
    }

    pid_t pid = -1;
    UniqueFd socket; // requests out, answers in
    UniqueFd pidfd;  // readable when the reader has ended
    UniqueFd log;    // the reader's standard output and error
};

Reader& reader()
{
    static Reader instance;
    return instance;
}

} // namespace

void startFbxReader()
{
    Reader& process = reader();
    const std::lock_guard lock(process.mutex);
    process.start();
}

std::unique_ptr<aiScene> readFbxSceneIsolated(const std::string& path, const ReadLimits& limits,
                                              ReadFailure& failure)
{
    if (path.size() >= PATH_MAX) {
        failure = {"Initialize", "reading " + path.substr(0, 64) + "...: the path is too long"};
        return nullptr;
    }
    if (!fitForReading(path, failure))
        return nullptr; // refused here, the reader is kept
    const ReadFiles files;
    if (!files.made()) {
        failure = {"Import", systemError(path, "the import process's files cannot be made")};
        return nullptr;
    }
    Reader& process = reader();
    const std::lock_guard lock(process.mutex);
    // A reader that went away since its last read (it was killed) is
    // replaced once.
    bool sent = false;
    std::size_t residentBase = 0;
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (!process.start()) {
            failure = {"Import", systemError(path, "the import process cannot be started")};
            return nullptr;
        }
        residentBase = process.resident();
        sent = process.send(path, limits, files);
    }
    if (!sent) {
        failure = {"Import", "reading " + path + ": the import process does not take requests"};
        return nullptr;
    }
    const ReadEnd end = process.await(limits, residentBase);
    if (auto readFailure = failureOf(end, path, limits, files.result.get())) {
        failure = std::move(*readFailure);
        return nullptr;
    }
    std::string error;
    auto scene = receiveScene(files.result.get(), files.arrays.get(), error);
    if (!scene)
        failure = {"Import", "reading " + path + ": " + error};
    if (const auto freeing = process.awaitFreed(limits, end.logBytes); freeing && scene)
        std::cerr << freeingFailure(*freeing, path, limits) << std::endl;
    return scene;
}

} // namespace nolvar
