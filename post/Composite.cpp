// The final composite's passes: the post-process program with its tracks,
// the optional FXAA pass, and the letterboxed copy into the window.
#include "post/Composite.h"

#include "engine/gpu/Program.h"

#include <glm/gtc/noise.hpp>

namespace {

// The chromatic values here are replaced by setFrameUniforms on every run; the gamma and vignette
// values stay as set.
Pass makeGradePass(const CompositeSetup& setup)
{
    Pass pass;
    pass.program = setup.program;
    pass.textures["noiseTexture"] = setup.noise;
    pass.floats["gammaCoef"] = 1.0f;
    pass.vec2s["vignet"] = {0.8f, 0.5f};
    pass.floats["chromaticVisibility"] = 1.0f;
    pass.floats["chromaticStrength"] = 0.3f;
    pass.vec2s["chromaticVariation"] = {1.0f, 1.0f};
    pass.target = setup.frameBuffer;
    pass.outputs[0] = setup.compositeTexture;
    return pass;
}

void setFrameUniforms(Pass& pass, float time, const CompositeTracks& tracks)
{
    // The flash amount travels in the alpha of a white colour.
    pass.vec4s["flashColor"] = {1.0f, 1.0f, 1.0f, tracks.flash};
    pass.floats["time"] = time;
    pass.floats["noiseTime"] = glm::simplex(glm::vec2(time, 0.0f));
    pass.floats["chromaticVisibility"] = tracks.chromaticVisibility;
    pass.floats["chromaticStrength"] = tracks.chromaticStrength;
    pass.vec2s["chromaticVariation"] = {tracks.chromaticTimeVariation, tracks.chromaticYVariation};
}

} // namespace

bool Composite::build(const CompositeSetup& setup)
{
    const Viewport& viewport = setup.viewport;
    // Each call replaces any earlier chain.
    process = std::make_unique<PostProcess>(setup.viewport);
    process->addPass(makeGradePass(setup));
    if (setup.antialiasing) {
        // Returns false with the grade pass already added, so the chain then holds the grade
        // alone.
        if (!setup.antialiasing->linked)
            return false;
        Pass antialiasing;
        antialiasing.program = setup.antialiasing;
        antialiasing.textures["colorSampler"] = setup.compositeTexture;
        // One texel's size in texture coordinates, for example 1/1920 ≈ 0.00052 across a
        // 1920-pixel picture.
        antialiasing.vec2s["rcpFrame"] = {1.0f / viewport.width, 1.0f / viewport.height};
        process->addPass(antialiasing);
    }
    return true;
}

void Composite::run(const std::shared_ptr<nolvar::Texture>& scene, int windowWidth, int windowHeight, float time,
                    const CompositeTracks& tracks)
{
    if (!process || process->passes.empty())
        return;
    // The grade reads the frame's picture; the last pass is FXAA when it was built, otherwise the
    // grade itself.
    Pass& grade = process->passes.front();
    grade.textures["colorTexture"] = scene;
    Pass& last = process->passes.back();
    const Viewport picture = viewportForWindow(windowWidth);
    last.useViewport = true;
    // The picture size follows from the window width alone; the vertical offset comes from
    // letterboxOffset of the height.
    last.viewport = {0, letterboxOffset(windowHeight, picture), picture.width, picture.height};
    // Without a target, runPass binds no framebuffer for this pass and draws where the window is
    // bound, not into the offscreen target.
    last.target.reset();
    setFrameUniforms(grade, time, tracks);
    process->run();
    nolvar::Program::unbind();
    makeWindowOpaque();
}

void makeWindowOpaque()
{
    // The clear colour is saved and restored around the clear, so later clears by other code see
    // their own colour. The colour mask, however, is set back to all channels, not to its earlier
    // value.
    GLfloat clearColor[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
}
