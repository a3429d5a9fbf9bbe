// Drawing both sides of a transition in their shares and blending them.
#include "timeline/Transition.h"

#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "post/PostProcess.h"
#include "show/ShowState.h"
#include "timeline/DemoResources.h"
#include "timeline/ResourceTables.h"
#include "timeline/Sequence.h"

namespace {
TexturePtr fromTexture; // what the outgoing side drew, viewport size
TexturePtr toTexture;   // what the incoming side of the warehouse transition drew, viewport size
} // namespace

TexturePtr Transition::getFromTexture()
{
    return fromTexture;
}

TexturePtr Transition::getToTexture()
{
    return toTexture;
}

bool Transition::init()
{
    if (!fromTexture || !toTexture) {
        Viewport viewport = ShowState::instance->getViewport();
        fromTexture = nolvar::createRenderTexture(viewport.width, viewport.height);
        toTexture = nolvar::createRenderTexture(viewport.width, viewport.height);
    }
    if (!copy)
        copy = ShowState::instance->resources->getPass("blit");
    return fromTexture && toTexture;
}

void Transition::configure(const TransitionRow& row, PostProcess* blend)
{
    name = row.name;
    duration = row.duration;
    pass = blend;
    fromShare = row.fromShare;
    toShare = row.toShare;
}

Sequence* Transition::fromSide(Sequence* from) const
{
    return from && progress() <= fromShare ? from : &Sequence::empty();
}

Sequence* Transition::toSide(Sequence* to) const
{
    return to && 1.0f - progress() <= toShare ? to : &Sequence::empty();
}

void Transition::copyPicture(const TexturePtr& picture, const TexturePtr& target) const
{
    if (!copy || copy->passes.empty())
        return;
    copy->getPass(0)->textures["tex0"] = picture;
    Pass& last = copy->passes.back();
    last.target = ShowState::instance->getFrameBuffer();
    last.outputs[0] = target;
    copy->run();
    nolvar::Program::unbind();
}

TexturePtr Transition::render(const TexturePtr& target, Sequence* from, Sequence* to)
{
    copyPicture(fromSide(from)->render(), fromTexture);
    TexturePtr incoming = toSide(to)->render();
    if (!pass || pass->passes.empty())
        return incoming;
    Pass& first = *pass->getPass(0);
    first.textures["texSequenceFrom"] = fromTexture;
    first.textures["texSequenceTo"] = incoming;
    first.floats["transitionTime"] = progress();
    Pass& last = pass->passes.back();
    last.outputs[0] = target;
    last.target = ShowState::instance->getFrameBuffer();
    pass->run();
    nolvar::Program::unbind();
    return target;
}

// Outside its share the outgoing side is the empty sequence, whose picture
// is what the incoming side has just drawn.
TexturePtr WarehouseTransition::render(const TexturePtr& /*target*/, Sequence* from, Sequence* to)
{
    Sequence* fromSequence = fromSide(from);
    copyPicture(toSide(to)->render(), toTexture);
    return fromSequence->render();
}
