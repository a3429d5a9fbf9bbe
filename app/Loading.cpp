// The loading screen's picture and program, drawn letterboxed with the
// progress between resource rows.
#include "app/Loading.h"

#include "app/Demo.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/TextureManager.h"
#include "post/Composite.h"
#include "post/PostProcess.h"
#include "timeline/ResourceTables.h"

#include <iostream>

Loading::Loading() = default;
Loading::~Loading() = default;

// A missing picture or shader is reported by the loaders and shows as an
// empty picture; the screen still draws.
bool Loading::init()
{
    const char* const picturePath = "data/textures/loading.jpg";
    nolvar::TextureManager& manager = nolvar::TextureManager::instance();
    texture = manager.load(picturePath, GL_TEXTURE_2D, "loading");
    if (!texture)
        std::cerr << "Loading::init: loading: cannot load '" << picturePath << "': " << manager.failureReason()
                  << std::endl;
    program = nolvar::Program::build(programSource(*findProgramRow(ownProgramTable(), "loading")));
    Pass pass;
    pass.textures["tex0"] = texture;
    pass.program = program;
    screen = std::make_unique<PostProcess>();
    screen->addPass(pass);
    return true;
}

void Loading::draw(float progress)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Demo& demo = *Demo::instance;
    Viewport viewport = demo.getViewport();
    Pass& pass = *screen->getPass(0);
    pass.floats["loadingTime"] = progress;
    pass.useViewport = true;
    pass.viewport = {0, letterboxOffset(demo.getWindowHeight(), viewport), viewport.width, viewport.height};
    screen->run();
    nolvar::Program::unbind();
    makeWindowOpaque();
}

void Loading::shutdown()
{
    screen.reset();
    texture.reset();
    program.reset();
}
