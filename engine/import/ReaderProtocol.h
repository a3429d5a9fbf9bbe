// What the FBX reader process and the parent that sends it requests share
// (IsolatedRead.cpp is the parent's side, ReaderProcess.cpp the reader's):
// the request, the reader's answers and exit codes, and a few helpers.
// Internal to the importer.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace nolvar {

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

// One answer as it travels: the code and how many bytes the reader had
// written to its log when it answered. What comes after them is not part of
// the read: after "read" the reader frees the scene, and should that crash,
// its crash report must not pass for the read's warnings.
struct Answer {
    std::int32_t code; // a ReaderAnswer
    std::uint32_t logBytes;
};

// One request: read the FBX file at `path`; its two memory files travel
// beside it on the socket.
struct Request {
    std::uint64_t memoryBytes; // the address space the read may add
    char path[PATH_MAX];       // null-terminated
};

// A file descriptor, closed with the object.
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

// Field `field` (0 size, 1 resident) of /proc/<process>/statm, in bytes.
std::optional<std::size_t> memoryOf(const std::string& process, int field);

// The reader's life: standard output and error into `log`, then requests
// from `socket` served one after the other until the parent closes its end
// or a read fails. `parent` is the process that forked it. Never returns.
[[noreturn]] void serveReads(int socket, int log, pid_t parent);

} // namespace nolvar
