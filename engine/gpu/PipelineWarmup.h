// Draws every pipeline the show will meet once while it loads, so that the
// driver compiles its shader variants then and not at the show's cuts.
//
// The keys come from a file recorded by running the show
// (`prolusa-capture --record-pipelines`, one PipelineKey per line). Each key
// is replayed with the show's own program objects (found by their source;
// one that the show builds only at its first draw, such as a renderer
// permutation, is built ahead and handed to that build) and with scratch
// objects of the same kinds as the show's: a vertex array of the same
// layout over an unused buffer, textures of the same target, format,
// size class, mip levels and sampling, a small framebuffer of the same
// formats (or the window's own, hidden under the loading screen), the same
// fixed-function state and, for capturing programs, a scratch transform
// feedback. A handful of vertices is drawn. Nothing of the show's own state
// changes: the GL state is read before each batch and put back after it,
// so the engine's records of bound objects stay true, and no uniform,
// buffer or texture of the show is written.
#pragma once

#include "engine/gpu/PipelineKey.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nolvar {

class Program;

class PipelineWarmup {
public:
    PipelineWarmup() = default;
    ~PipelineWarmup();
    PipelineWarmup(const PipelineWarmup&) = delete;
    PipelineWarmup& operator=(const PipelineWarmup&) = delete;

    // Reads the keys of `path` (blank lines and lines starting with # are
    // skipped). Bad lines are reported in one line naming the file, the
    // first bad line and how many more there are; the keys read stay
    // usable. False when no key was read: the file is missing, no regular
    // file, larger than `largestList` (one line says which) or holds no key
    // (one line, unless the bad lines were reported).
    bool load(const std::string& path);
    void add(const PipelineKey& key) { keys.push_back(key); }

    std::size_t size() const { return keys.size(); }
    const std::vector<PipelineKey>& getKeys() const { return keys; }

    // Replays keys [first, last) for a picture of `picture`'s size.
    void warm(std::size_t first, std::size_t last, PictureSize picture);
    // Deletes the scratch objects and clears what the window showed of the
    // replays; the next frame draws over a clean window.
    void finish();

    std::size_t replayedDraws() const { return draws; } // one per key and program drawn with

    static constexpr std::uintmax_t largestList = std::uintmax_t{16} << 20; // bytes; the show's list is 20 KiB

    // Called right before each replayed draw, with GL set up for it: the
    // state the key was recorded from should read back the same.
    static inline std::function<void(const PipelineKey& replayed)> replayObserver;

private:
    struct SavedState;
    static bool openList(const std::string& path, std::ifstream& in, std::string& problem);
    bool readKeys(const std::string& path, std::ifstream& in);
    void replay(const PipelineKey& key, PictureSize picture, SavedState& saved);
    void bindTarget(const TargetFormats& target, SavedState& saved);
    void bindTextures(const PipelineKey& key, PictureSize picture, SavedState& saved);
    void drawWith(const Program& program, const PipelineKey& key);
    std::vector<std::shared_ptr<Program>> programsFor(const PipelineKey& key);
    GLuint dummyTexture(const SampledTexture& texture, SavedState& saved);
    GLuint framebufferFor(const TargetFormats& target, SavedState& saved);
    GLuint vertexArrayFor(const PipelineKey& key);
    GLuint scratchBuffer(std::size_t index, GLsizeiptr bytes);

    std::vector<PipelineKey> keys;
    std::map<std::string, GLuint> textures;     // resolved texture description -> scratch texture
    std::map<std::string, GLuint> framebuffers; // target formats -> scratch framebuffer
    std::vector<GLuint> attachmentTextures;     // colour buffers of the scratch framebuffers
    std::vector<GLuint> renderbuffers;          // their depth buffers
    std::vector<GLuint> vertexArrays;
    std::vector<GLuint> vertexBuffers;        // scratch vertex buffers, one per buffer a key's inputs read
    std::vector<GLsizeiptr> vertexBufferBytes; // their sizes
    GLuint indexBuffer = 0;
    GLuint feedback = 0;
    GLuint feedbackBuffer = 0;
    bool windowTouched = false;
    std::size_t draws = 0;
};

} // namespace nolvar
