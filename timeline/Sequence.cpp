// A sequence: its calls into its scene and the shared sequence texture that
// holds its picture; the chain of sequences in timeline order.
#include "timeline/Sequence.h"

#include "engine/gpu/FrameBuffer.h"
#include "show/ShowState.h"
#include "timeline/ResourceTables.h"
#include "timeline/Transition.h"

namespace {
TexturePtr sharedTexture; // the sequences' colour texture, viewport size

// Clears the shared texture with the current clear colour (black during the show).
void clearSharedTexture()
{
    if (!sharedTexture)
        return;
    auto framebuffer = nolvar::FrameBuffer::scratch();
    framebuffer->bind(GL_FRAMEBUFFER);
    framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, sharedTexture);
    glClear(GL_COLOR_BUFFER_BIT);
    framebuffer->unbind(GL_FRAMEBUFFER);
}

} // namespace

TexturePtr Sequence::getSharedTexture()
{
    return sharedTexture;
}

Sequence& Sequence::empty()
{
    static Sequence emptySequence;
    return emptySequence;
}

bool Sequence::init()
{
    if (!sharedTexture) {
        Viewport viewport = ShowState::instance->getViewport();
        sharedTexture = nolvar::createRenderTexture(viewport.width, viewport.height);
        if (!sharedTexture)
            return false;
        empty().init();
    }
    return true;
}

void Sequence::update()
{
    if (scene)
        scene->update();
    Animated::update();
}

void Sequence::start()
{
    if (scene)
        scene->start(sharedTexture, this);
    Animated::start();
}

TexturePtr Sequence::render()
{
    if (scene) {
        scene->preRender(sharedTexture, this);
        scene->render(sharedTexture, this);
        scene->postRender(sharedTexture, this);
    } else if (this != &empty()) {
        clearSharedTexture(); // a timeline sequence whose scene is missing shows black
    }
    return sharedTexture;
}

void Sequence::configure(const TimelineRow& row, IScene* rowScene, Transition* outgoing)
{
    name = row.sequence;
    duration = row.duration;
    setScene(rowScene);
    outTransition = outgoing;
    if (outgoing && outgoing->fromShare > 0.5f)
        duration += (outgoing->fromShare - 0.5f) * outgoing->duration;
}

void Sequence::linkAfter(Sequence* last)
{
    previous = last;
    if (!last)
        return;
    last->next = this;
    inTransition = last->outTransition;
    if (inTransition && inTransition->toShare > 0.5f)
        duration += (inTransition->toShare - 0.5f) * inTransition->duration;
}
