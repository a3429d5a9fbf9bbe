// The final composite of every frame: the picture the timeline hands over
// (the sequence's own texture, or a transition's blend) gets a flash,
// chromatic aberration, film grain, gamma and a vignette (program
// "postprocess"), optionally an FXAA pass (program "fxaa"), and lands
// letterboxed 16:9 in the window. The driver hands it everything as data:
// its targets once, and every frame the picture, the window height,
// the show time and the values of the five sync tracks that drive it.
#pragma once

#include "post/PostProcess.h"
#include "show/Viewport.h"

#include <memory>

namespace nolvar {
class FrameBuffer;
class Program;
class Texture;
} // namespace nolvar

struct CompositeSetup {
    std::shared_ptr<nolvar::Program> program;          // "postprocess"
    std::shared_ptr<nolvar::Program> antialiasing;     // "fxaa" built with the preset; empty: no FXAA pass
    std::shared_ptr<nolvar::Texture> noise;            // "noise"
    std::shared_ptr<nolvar::FrameBuffer> frameBuffer;  // the driver's offscreen framebuffer
    std::shared_ptr<nolvar::Texture> compositeTexture; // the grade's output when FXAA is on
    Viewport viewport;                                 // the 16:9 picture area
};

// The values of the tracks "demo.flash", "demo.chromVis", "demo.chromStrength",
// "demo.chromTimeVar" and "demo.chromYVar" at the current row.
struct CompositeTracks {
    float flash = 0.0f;
    float chromaticVisibility = 0.0f;
    float chromaticStrength = 0.0f;
    float chromaticTimeVariation = 0.0f;
    float chromaticYVariation = 0.0f;
};

class Composite {
public:
    // Builds the grade pass and, with an anti-aliasing program, the FXAA
    // pass; false when that program did not link.
    bool build(const CompositeSetup& setup);
    // Runs the composite on `scene` into the window of `windowWidth` x
    // `windowHeight` pixels, letterboxed 16:9 (a window resized since
    // `build` gets the picture scaled to it); `time` is the show time in
    // seconds.
    void run(const std::shared_ptr<nolvar::Texture>& scene, int windowWidth, int windowHeight, float time,
             const CompositeTracks& tracks);

    // The passes, grade first; null until `build` (they need the context).
    const PostProcess* passes() const { return process.get(); }

private:
    std::unique_ptr<PostProcess> process;
};

// Sets the window's alpha to 1 everywhere. The window may have an alpha
// channel although none was asked for, and a compositing desktop would then
// show through wherever a pass left alpha below 1 (the grade stores luma
// there for FXAA; the letterbox bars are cleared to 0).
void makeWindowOpaque();
