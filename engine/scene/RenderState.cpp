// Applying render states against the record of the last applied one.
#include "engine/scene/RenderState.h"

namespace nolvar {
namespace {

// This single record is shared by every apply call. GL state changed outside apply is not seen
// here, so a later apply may skip a call that is needed.
RenderState last; // the state last applied; starts at OpenGL's initial state

bool blendFactorsDiffer(const RenderState& a, const RenderState& b)
{
    return a.blendSrcRGB != b.blendSrcRGB || a.blendDstRGB != b.blendDstRGB || a.blendSrcAlpha != b.blendSrcAlpha ||
           a.blendDstAlpha != b.blendDstAlpha;
}

// A glEnable or glDisable is issued only when the wanted value differs from the recorded one.
void applyCapability(GLenum capability, bool wanted, bool had)
{
    if (wanted == had)
        return;
    if (wanted)
        glEnable(capability);
    else
        glDisable(capability);
}

} // namespace

const RenderState& RenderState::lastApplied()
{
    return last;
}

void RenderState::apply(const RenderState& state)
{
    applyCapability(GL_BLEND, state.blend, last.blend);
    // All four factors are compared as one group, because one glBlendFuncSeparate call sets them
    // together.
    if (blendFactorsDiffer(state, last))
        glBlendFuncSeparate(state.blendSrcRGB, state.blendDstRGB, state.blendSrcAlpha, state.blendDstAlpha);
    applyCapability(GL_CULL_FACE, state.cullFace, last.cullFace);
    applyCapability(GL_DEPTH_TEST, state.depthTest, last.depthTest);
    applyCapability(GL_SCISSOR_TEST, state.scissorTest, last.scissorTest);
    applyCapability(GL_STENCIL_TEST, state.stencilTest, last.stencilTest);
    applyCapability(GL_PROGRAM_POINT_SIZE, state.programPointSize, last.programPointSize);
    if (state.depthMask != last.depthMask)
        glDepthMask(state.depthMask ? GL_TRUE : GL_FALSE);
    if (state.depthFunc != last.depthFunc)
        glDepthFunc(state.depthFunc);
    // Recording the state after applying it makes the next apply compare against this one.
    last = state;
}

} // namespace nolvar
