// The FBX reader process: it waits for a request, reads the file with
// readFbxScene under the request's address-space limit, writes the scene
// into the request's memory files (SceneTransfer.h), answers, frees the
// scene and waits again. After a read that did not deliver it ends: a
// damaged file never leaves its traces in the reader of the next file. It
// is a copy of the parent: it makes no GL call, touches no file but the FBX
// files and the memory files, drops the parent's unwritten output, and
// ends with _exit (no atexit handlers).
#include "engine/import/ReaderProtocol.h"

#include "engine/import/SceneRead.h"
#include "engine/import/SceneTransfer.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

namespace nolvar {
namespace {

// How much the reader has written to its log (its standard output and
// error share the one file and its offset).
std::uint32_t logBytes()
{
    std::fflush(stdout);
    const off_t offset = lseek(STDERR_FILENO, 0, SEEK_CUR);
    return offset < 0 ? 0 : static_cast<std::uint32_t>(std::min<off_t>(offset, UINT32_MAX));
}

// Sends `answer` to the parent; false when it no longer listens.
bool sendAnswer(int socket, ReaderAnswer answer)
{
    const Answer message{answer, logBytes()};
    return send(socket, &message, sizeof message, MSG_NOSIGNAL) == sizeof message;
}

// A reader that has waited this long for a request gives its free heap back
// to the system: reads that follow one another (the show's loading) keep it
// warm, a reader left idle does not hold the memory of its largest read.
constexpr int idleTrimMilliseconds = 1000;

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
        if (failure.outOfMemory) {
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

} // namespace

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

std::optional<std::size_t> memoryOf(const std::string& process, int field)
{
    std::ifstream statm("/proc/" + process + "/statm");
    std::size_t pages[2] = {};
    if (!(statm >> pages[0] >> pages[1]))
        return std::nullopt;
    return pages[field] * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

} // namespace nolvar
