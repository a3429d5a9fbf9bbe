// The closing scene: one full-screen pass over the closing picture.
#include "scenes/OutroScene.h"

#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "post/PostProcess.h"
#include "show/ShowState.h"
#include "timeline/DemoResources.h"
#include "timeline/Sequence.h"

OutroScene::OutroScene() = default;
OutroScene::~OutroScene() = default;

bool OutroScene::init()
{
    screen = std::make_unique<PostProcess>(ShowState::instance->viewport);
    Pass pass;
    std::shared_ptr<nolvar::Texture> picture = ShowState::instance->resources->getTexture("outro");
    pass.textures["colorTexture"] = picture ? picture : std::make_shared<nolvar::Texture>(GL_TEXTURE_2D);
    pass.target = ShowState::instance->getFrameBuffer();
    pass.program = ShowState::instance->resources->getProgram("outro");
    // render looks this pass up as index 0, so it has to stay the first pass added.
    screen->addPass(pass);
    // Reports success even when the picture or the program is missing.
    return true;
}

void OutroScene::render(const TexturePtr& output, Sequence* sequence)
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Progress through the sequence: for example, localTime 3 in a 12 s sequence gives 0.25. It is
    // set every frame before runInto, so the program sees the current value.
    screen->getPass(0)->floats["time"] = sequence->localTime / sequence->duration;
    screen->runInto(output);
}
