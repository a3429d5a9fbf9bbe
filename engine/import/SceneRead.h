// Reading an FBX file into Assimp's scene: Assimp's read with the
// importer's post-processing (triangles, joined vertices, tangents),
// completed with what the file states that Assimp drops (FileFacts.h).
//
// On damaged FBX files Assimp 5.2 can fail its own assertions, overflow its
// stack or allocate without bound, deep inside its own code, and a read can
// block for ever (a file on a hung mount, a pipe). readFbxSceneIsolated
// therefore reads in a forked reader process that never touches OpenGL,
// under a memory and a time limit per file, and hands the scene back through
// memory files: its structure in Assimp's own binary format (assbin), which
// the parent reads back with Assimp, and the meshes' arrays beside it
// (SceneTransfer.h). A crash, a limit or a timeout of the reader becomes an
// ordinary read failure naming the signal or the limit, and the next read
// starts a new reader. No GL calls are made here.
#pragma once

#include <assimp/scene.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace nolvar {

// AddressSanitizer reserves terabytes of address space at start-up for its
// shadow memory and serves small allocations from ranges it has already
// reserved, so an address-space limit (RLIMIT_AS) does not bound what a read
// allocates in such a build. There the parent instead watches the reader's
// resident memory.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitizedBuild = true;
#else
inline constexpr bool sanitizedBuild = false;
#endif
#else
inline constexpr bool sanitizedBuild = false;
#endif

struct ReadFailure {
    std::string step;  // "Initialize" when the file cannot be opened, else "Import"
    std::string error; // what went wrong
    bool outOfMemory = false; // Assimp ran out of memory (in the reader: at its address-space limit)
};

struct ReadLimits {
    // Memory the read may take beyond what the process already has: address
    // space (resident memory in sanitizer builds).
    std::size_t memoryBytes = std::size_t{2} << 30;
    std::chrono::milliseconds time{20000}; // wall-clock time of the whole read
};

// Assimp reads a whole FBX file into memory before it parses it: a larger
// file is refused before the read (the show's largest is 1 MiB).
inline constexpr std::uintmax_t largestFbxFile = std::uintmax_t{256} << 20; // bytes

// False, with an "Initialize" failure, when `path` is a folder or a file
// larger than largestFbxFile; anything else (a missing file, a pipe) is
// left to the read to judge.
bool fitForReading(const std::string& path, ReadFailure& failure);

// Reads `path` in this process. Null, with `failure` set, when Assimp cannot
// open or parse the file, or fitForReading refuses it.
std::unique_ptr<aiScene> readFbxScene(const std::string& path, ReadFailure& failure);

// Starts the reader process now, if it does not run. Called first thing in
// main, while the process is small and has no other threads, it makes the
// reader a small clean copy; otherwise the first isolated read starts it.
void startFbxReader();

// Reads `path` as readFbxScene does, in the reader process under `limits`. The
// scene is the same; Assimp's binary format does not carry mesh names, which
// the importer does not use. Null, with `failure` set, when the read fails,
// crashes or passes a limit.
std::unique_ptr<aiScene> readFbxSceneIsolated(const std::string& path, const ReadLimits& limits,
                                              ReadFailure& failure);

} // namespace nolvar
