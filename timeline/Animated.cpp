// Starting, stopping and the local clock of an object on the timeline, and
// the scene interface's defaults.
#include "timeline/Animated.h"

#include "show/ShowState.h"
#include "timeline/IScene.h"

void Animated::update()
{
    localTime = ShowState::instance->time - startTime;
    if (localTime < 0.0f)
        localTime = 0.0f;
}

void Animated::start()
{
    if (flags & running)
        return;
    localTime = 0.0f;
    startTime = ShowState::instance->time;
    flags |= running;
}

void Animated::stop()
{
    flags = 0;
}

void Animated::reset()
{
    flags = 0;
    startTime = 0.0f;
    localTime = 0.0f;
}

void IScene::start(const TexturePtr&, Sequence*) {}

void IScene::preRender(const TexturePtr&, Sequence*) {}

void IScene::postRender(const TexturePtr&, Sequence*)
{
    time += ShowState::instance->frameDelta;
}
