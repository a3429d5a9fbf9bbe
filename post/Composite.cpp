#include "post/Composite.h"

#include "app/Demo.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Shader.h"
#include "post/PostProcess.h"
#include "timeline/SyncTracks.h"

#include <glm/gtc/noise.hpp>

namespace {

Pass makeGradePass(Demo& demo)
{
    Pass pass;
    pass.program = demo.resources.getProgram("postprocess");
    pass.textures["noiseTexture"] = demo.resources.getTexture("noise");
    pass.floats["gammaCoef"] = 1.0f;
    pass.vec2s["vignet"] = {0.8f, 0.5f};
    pass.floats["chromaticVisibility"] = 1.0f;
    pass.floats["chromaticStrength"] = 0.3f;
    pass.vec2s["chromaticVariation"] = {1.0f, 1.0f};
    pass.target = demo.frameBuffer;
    pass.outputs[0] = demo.compositeTexture;
    return pass;
}

// FXAA with the preset digit "0".."5" defined for the fragment stage.
std::shared_ptr<nolvar::Program> buildAntialiasingProgram(int preset)
{
    auto vertex = std::make_shared<nolvar::Shader>();
    vertex->loadFile("data/shaders/quad_vert.glsl", GL_VERTEX_SHADER);
    auto fragment = std::make_shared<nolvar::Shader>();
    const char presetText[2] = {static_cast<char>('0' + preset), '\0'};
    fragment->define("FXAA_PRESET", presetText);
    fragment->loadFile("data/shaders/fxaa_frag.glsl", GL_FRAGMENT_SHADER);
    auto program = std::make_shared<nolvar::Program>();
    program->attach(vertex);
    program->attach(fragment);
    program->link();
    return program;
}

void setTrackUniforms(Pass& pass, Demo& demo)
{
    SyncTracks& sync = *demo.sync;
    pass.vec4s["flashColor"] = {1.0f, 1.0f, 1.0f, sync.getValue("demo.flash")};
    pass.floats["time"] = demo.time;
    pass.floats["noiseTime"] = glm::simplex(glm::vec2(demo.time, 0.0f));
    pass.floats["chromaticVisibility"] = sync.getValue("demo.chromVis");
    pass.floats["chromaticStrength"] = sync.getValue("demo.chromStrength");
    pass.vec2s["chromaticVariation"] = {sync.getValue("demo.chromTimeVar"), sync.getValue("demo.chromYVar")};
}

} // namespace

bool buildComposite(Demo& demo)
{
    demo.composite = std::make_unique<PostProcess>();
    demo.composite->addPass(makeGradePass(demo));
    int preset = demo.getConfig()->antialiasing;
    if (preset >= 0) {
        auto program = buildAntialiasingProgram(preset);
        if (!program->linked)
            return false;
        Pass antialiasing;
        antialiasing.program = program;
        antialiasing.textures["colorSampler"] = demo.compositeTexture;
        Viewport viewport = demo.getViewport();
        antialiasing.vec2s["rcpFrame"] = {1.0f / viewport.width, 1.0f / viewport.height};
        demo.composite->addPass(antialiasing);
    }
    demo.compositePass = demo.composite->getPass(0);
    return true;
}

void runComposite(Demo& demo)
{
    Pass& grade = *demo.compositePass;
    grade.textures["colorTexture"] = demo.sceneTexture;
    Pass& last = demo.composite->passes.back();
    Viewport viewport = demo.getViewport();
    last.useViewport = true;
    last.viewport = {0, letterboxOffset(demo.getWindowHeight(), viewport), viewport.width, viewport.height};
    last.target.reset();
    setTrackUniforms(grade, demo);
    demo.composite->run();
    nolvar::Program::unbind();
    makeWindowOpaque();
}

void makeWindowOpaque()
{
    GLfloat clearColor[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
}
