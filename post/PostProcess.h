// Full-screen passes: a `PostProcess` is an ordered list of passes, each one
// draw of a screen-covering triangle with one program, named input textures,
// uniform values and an optional render target. Scenes end their frames
// with one (`runInto` the sequence's texture), transitions blend with one,
// the final composite is a chain of them; `addBlur` and `addBloom` append
// ready-made chains.
#pragma once

#include "show/Viewport.h"

#include <GL/glew.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nolvar {
class FrameBuffer;
class Program;
class Texture;
} // namespace nolvar

// A uniform array sent with glUniform{2,3,4}{i,f}v; the data is not owned.
template <typename T>
struct UniformVector {
    int components = 4; // 2, 3 or 4
    int count = 1;      // array elements
    const T* data = nullptr;
};

// A uniform matrix array; `kind` names the shape.
struct UniformMatrix {
    enum Kind { Mat2, Mat3, Mat4, Mat2x3, Mat3x2, Mat2x4, Mat4x2, Mat3x4, Mat4x3 };
    Kind kind = Mat4;
    int count = 1;               // array elements
    const float* data = nullptr; // column-major
};

struct PassViewport {
    int x = 0;
    int y = 0;
    int width = 0;  // pixels
    int height = 0; // pixels
};

struct Pass {
    std::shared_ptr<nolvar::Program> program;
    GLbitfield clearMask = GL_COLOR_BUFFER_BIT; // cleared before the draw; 0 where the draw covers every output texel
    bool useViewport = false;
    PassViewport viewport;
    std::map<std::string, std::shared_ptr<nolvar::Texture>> textures; // sampler name -> texture
    std::map<std::string, int> ints;
    std::map<std::string, float> floats;
    std::map<std::string, std::array<float, 2>> vec2s;
    std::map<std::string, std::array<float, 3>> vec3s;
    std::map<std::string, std::array<float, 4>> vec4s;
    std::map<std::string, UniformVector<int>> intVectors;
    std::map<std::string, UniformVector<float>> floatVectors;
    std::map<std::string, UniformMatrix> matrices;
    std::shared_ptr<nolvar::FrameBuffer> target;                  // empty: the window
    std::map<int, std::shared_ptr<nolvar::Texture>> outputs;      // colour attachment index -> texture
};

class PostProcess {
public:
    // Makes the process-wide full-screen triangle on first use. `viewport`
    // is the picture size the ready-made chains work at.
    explicit PostProcess(const Viewport& viewport = {});
    virtual ~PostProcess() = default;

    void addPass(const Pass& pass) { passes.push_back(pass); }
    // The pass at `index`, or null past the end.
    Pass* getPass(size_t index);
    size_t getPassCount() const { return passes.size(); }
    // Runs every pass in order; callers then unbind the active program.
    void run();
    // Runs every pass with the last one drawing into `output` (attached to
    // that pass's target framebuffer), then unbinds the program: how a
    // scene's chain leaves its picture in the texture its sequence hands it.
    void runInto(const std::shared_ptr<nolvar::Texture>& output);

    // Blurs `input` at quarter resolution into `output` (quarter-size, the
    // floored half of the floored half of the viewport: it is drawn whole):
    // two copy passes, then `iterations` horizontal + vertical blur pairs.
    void addBlur(int iterations, const std::shared_ptr<nolvar::Texture>& input,
        const std::shared_ptr<nolvar::Texture>& output);
    // Adds the blurred bright parts of `input` to it, into `output` (the
    // viewport's size: it is drawn whole).
    void addBloom(bool useLuminance, float strength, const std::shared_ptr<nolvar::Texture>& input,
        const std::shared_ptr<nolvar::Texture>& output);

    std::vector<Pass> passes; // in run order
    Viewport viewport;        // picture size of `addBlur` and `addBloom`

private:
    static void runPass(Pass& pass);
};
