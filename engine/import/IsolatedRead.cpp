// The isolated read: a reader process, forked once and kept, runs
// readFbxScene for each file under the limits and hands the scene over in
// memory files (SceneTransfer.h), or writes its error text. The parent sends
// it one request at a time over a socket, waits for its answer with the time
// limit, kills it when a limit is passed, and reads the scene back.
//
// Keeping the reader between files matters for speed: a fresh child pays for
// its fork and for every page of heap it touches, which for the
// 100k-triangle benchmark file made the isolated read a third slower than
// the in-process one; a kept reader reuses its warm heap. After any read
// that did not deliver a scene (an Assimp error, a crash, a limit), the
// reader is gone and the next read starts a new one: a damaged file never
// leaves its traces in the reader of the next file.
//
// The reader is a copy of a process that may hold a GL context and other
// threads (unless startFbxReader ran first thing in main). It makes no GL
// call, touches no file but the FBX files and the memory files, drops the
// parent's unwritten output, and ends with _exit: no atexit handlers.
// Should a lock held by another thread at the fork never be released in it,
// the time limit ends it.
#include "engine/import/SceneRead.h"

#include "engine/import/SceneTransfer.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace nolvar {
namespace {

using Clock = std::chrono::steady_clock;

// The reader's answers to a request, and the codes it ends with when it
// could not even start. After "read" it sends "idle" once it has freed the
// scene and can take the next request; after any other answer it ends.
enum ReaderAnswer : std::int32_t {
    answerRead = 0,             // the scene is in the memory files
    answerImportFailed = 3,     // error text in the result file
    answerInitializeFailed = 4, // error text in the result file
    answerOutOfMemory = 5,      // nothing
    answerIdle = 7,             // ready for the next request
};
constexpr int exitNotStarted = 6; // the reader could not set itself up

constexpr std::chrono::milliseconds residentCheckInterval{5}; // sanitizer builds only
// A reader that has waited this long for a request gives its free heap back
// to the system: reads that follow one another (the show's loading) keep it
// warm, a reader left idle does not hold the memory of its largest read.
constexpr int idleTrimMilliseconds = 1000;

struct Request {
    std::uint64_t memoryBytes; // the address space the read may add
    char path[PATH_MAX];       // null-terminated
};

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        reset(std::exchange(other.fd, -1));
        return *this;
    }
    void reset(int replacement = -1)
    {
        if (fd >= 0)
            close(fd);
        fd = replacement;
    }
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

// The two memory files of one read: its result (the scene's structure, or
// the reason it failed) and the meshes' arrays (SceneTransfer.h).
struct ReadFiles {
    UniqueFd result{memfd_create("prolusa-fbx-result", MFD_CLOEXEC)};
    UniqueFd arrays{memfd_create("prolusa-fbx-arrays", MFD_CLOEXEC)};

    bool made() const { return result && arrays; }
};

bool sendAnswer(int socket, ReaderAnswer answer)
{
    const std::int32_t value = answer;
    return send(socket, &value, sizeof value, MSG_NOSIGNAL) == sizeof value;
}

// --- The reader -------------------------------------------------------------

// The reader's address space may grow by `bytes` beyond its size now:
// Assimp's allocations then fail with std::bad_alloc instead of taking the
// machine's memory. Only the soft limit is set, so the next request may
// set its own.
void limitAddressSpace(std::size_t bytes)
{
    if (const auto size = memoryOf("self", 0)) {
        const rlimit limit{*size + bytes, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
    }
}

// Empties the reader's standard output and error (the parent's log file)
// so that it holds what this read writes.
void clearLog()
{
    if (ftruncate(STDERR_FILENO, 0) == 0)
        lseek(STDERR_FILENO, 0, SEEK_SET);
}

void writeReason(int result, const std::string& reason)
{
    ftruncate(result, 0);
    writeFully(result, reason.data(), reason.size());
}

// Reads `path` into `files`, answers, and frees the scene. False when the
// reader should end: the read failed, or the parent no longer listens.
bool serveRead(const std::string& path, int result, int arrays, int socket)
{
    ReadFailure failure;
    std::unique_ptr<aiScene> scene = readFbxScene(path, failure);
    if (!scene) {
        if (failure.error == std::bad_alloc().what()) {
            sendAnswer(socket, answerOutOfMemory);
            return false;
        }
        writeReason(result, failure.error);
        sendAnswer(socket, failure.step == "Initialize" ? answerInitializeFailed : answerImportFailed);
        return false;
    }
    std::string error;
    if (!sendScene(*scene, result, arrays, error)) {
        writeReason(result, error);
        sendAnswer(socket, answerImportFailed);
        return false;
    }
    if (!sendAnswer(socket, answerRead))
        return false;
    scene.reset();
    return sendAnswer(socket, answerIdle);
}

// Waits for the next request; after a while without one the free heap goes
// back to the system. False when the parent has closed its end.
bool awaitRequest(int socket)
{
    pollfd event{socket, POLLIN, 0};
    if (poll(&event, 1, idleTrimMilliseconds) == 0) {
        malloc_trim(0);
        event.revents = 0;
        while (poll(&event, 1, -1) < 0 && errno == EINTR) {
        }
    }
    return (event.revents & POLLIN) != 0;
}

// Receives one request and its two memory files; false when the socket has
// closed or the message is not a request.
bool receiveRequest(int socket, Request& request, UniqueFd& result, UniqueFd& arrays)
{
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    iovec data{&request, sizeof request};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t size = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (size <= static_cast<ssize_t>(sizeof request.memoryBytes) || !header || header->cmsg_type != SCM_RIGHTS ||
        header->cmsg_len != CMSG_LEN(2 * sizeof(int)))
        return false;
    int fds[2];
    std::memcpy(fds, CMSG_DATA(header), sizeof fds);
    result.reset(fds[0]);
    arrays.reset(fds[1]);
    request.path[sizeof request.path - 1] = '\0';
    return true;
}

// The reader's standard output and error go to the log file. What the
// parent had buffered but not yet written is dropped first: the reader is a
// copy of the parent, buffers included, and a write to std::cerr flushes
// std::cout (Assimp writes there before an assertion failure), which would
// write the parent's pending output a second time.
bool redirectOutput(int log)
{
    __fpurge(stdout);
    __fpurge(stderr);
    return dup2(log, STDOUT_FILENO) >= 0 && dup2(log, STDERR_FILENO) >= 0;
}

[[noreturn]] void serveReads(int socket, int log, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent || !redirectOutput(log))
        _exit(exitNotStarted);
    const rlimit noCoreFiles{0, 0};
    setrlimit(RLIMIT_CORE, &noCoreFiles);
    // The free memory of the parent's heap, which the reads would reuse,
    // goes back to the system: a page written afresh costs less than a copy
    // of the parent's page.
    malloc_trim(0);
    for (;;) {
        Request request;
        UniqueFd result, arrays;
        if (!awaitRequest(socket) || !receiveRequest(socket, request, result, arrays))
            _exit(0);
        clearLog();
        if constexpr (!sanitizedBuild)
            limitAddressSpace(request.memoryBytes);
        bool goOn = false;
        try {
            goOn = serveRead(request.path, result.get(), arrays.get(), socket);
        } catch (const std::bad_alloc&) {
            sendAnswer(socket, answerOutOfMemory);
        }
        if (!goOn)
            _exit(0);
    }
}

// --- The parent -------------------------------------------------------------

// How a request ended.
struct ReadEnd {
    std::optional<ReaderAnswer> answer; // what the reader answered, if it did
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

// The reason the reader gave, or a stand-in when it gave none.
std::string reasonGiven(int result, const std::string& path)
{
    const std::string reason = fileText(result);
    return reason.empty() ? "reading " + path + " failed without a reason" : reason;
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
    return log.substr(start, std::min(end - start, longest));
}

// `reason` with the reader's last words, if any.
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

// The failure a request's end stands for; empty when the scene was read.
// What the reader wrote to standard error goes to ours, unless it crashed:
// then its last line joins the reason.
std::optional<ReadFailure> failureOf(const ReadEnd& end, const std::string& path, const ReadLimits& limits,
                                     int result)
{
    const std::string& log = end.log;
    if (end.overTime)
        return ReadFailure{"Import", "reading " + path + " exceeded the time limit of " + seconds(limits.time)};
    if (end.overMemory)
        return ReadFailure{"Import", memoryLimitError(path, limits)};
    if (!end.answer) {
        if (WIFSIGNALED(end.status))
            return ReadFailure{"Import", withLastWords(signalError(path, WTERMSIG(end.status)), log)};
        const std::string how = WEXITSTATUS(end.status) == exitNotStarted
                                    ? ": the import process could not start"
                                    : " ended with exit status " + std::to_string(WEXITSTATUS(end.status));
        return ReadFailure{"Import", withLastWords("reading " + path + how, log)};
    }
    std::cerr << log << std::flush;
    switch (*end.answer) {
    case answerRead: return std::nullopt;
    case answerInitializeFailed: return ReadFailure{"Initialize", reasonGiven(result, path)};
    case answerOutOfMemory: return ReadFailure{"Import", memoryLimitError(path, limits)};
    default: return ReadFailure{"Import", reasonGiven(result, path)};
    }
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
        busy = false;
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

    // Sends the request for `path` with its files; waits, when the reader
    // is still freeing the previous scene, until it is idle. False when the
    // reader has gone (it is then stopped).
    bool send(const std::string& path, const ReadLimits& limits, const ReadFiles& files)
    {
        if (busy && !awaitIdle(limits.time)) {
            stop();
            return false;
        }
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
        end.log = fileText(log.get());
        if (end.answer == answerRead) {
            busy = true;
            return end;
        }
        end.status = stop(!end.answer || end.overTime || end.overMemory);
        end.overTime = end.overTime && killedBy(end, SIGKILL);
        end.overMemory = end.overMemory && killedBy(end, SIGKILL);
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
        std::int32_t answer = 0;
        if ((events[0].revents & POLLIN) && recv(socket.get(), &answer, sizeof answer, 0) == sizeof answer)
            end.answer = static_cast<ReaderAnswer>(answer);
        return true;
    }

    // Waits for the reader's "idle" after a delivered scene.
    bool awaitIdle(std::chrono::milliseconds limit)
    {
        ReadEnd end;
        if (!waitForAnswer(limit, end) || end.answer != answerIdle)
            return false;
        busy = false;
        return true;
    }

    pid_t pid = -1;
    UniqueFd socket; // requests out, answers in
    UniqueFd pidfd;  // readable when the reader has ended
    UniqueFd log;    // the reader's standard output and error
    bool busy = false; // the reader is freeing a delivered scene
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
    const ReadFiles files;
    if (!files.made()) {
        failure = {"Import", systemError(path, "the import process's files cannot be made")};
        return nullptr;
    }
    Reader& process = reader();
    const std::lock_guard lock(process.mutex);
    // A reader that went away since its last read (it was killed, or it
    // crashed freeing a delivered scene) is replaced once.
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
    return scene;
}

} // namespace nolvar
