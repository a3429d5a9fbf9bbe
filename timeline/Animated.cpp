#include "timeline/Animated.h"

#include "app/Demo.h"
#include "timeline/IScene.h"

void Animated::update()
{
    float now = Demo::instance->time;
    localTime += now - lastTime;
    lastTime = now;
    if (localTime < 0.0f)
        localTime = 0.0f;
}

void Animated::start()
{
    if (flags & running)
        return;
    localTime = 0.0f;
    lastTime = Demo::instance->time;
    flags |= running;
}

void Animated::stop()
{
    flags = 0;
}

void Animated::reset()
{
    flags = 0;
    lastTime = 0.0f;
    localTime = 0.0f;
}

void IScene::start(const TexturePtr&, Sequence*) {}

void IScene::preRender(const TexturePtr&, Sequence*) {}

void IScene::postRender(const TexturePtr&, Sequence*)
{
    time += Demo::instance->frameDelta;
}
