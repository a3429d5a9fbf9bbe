// The fixed-function state an effect draws with (blending, depth test and
// writes, face culling, scissor and stencil enables, point sizes from the
// vertex stage), and the process-wide
// record of the state last applied, so that `apply` issues only the GL calls
// whose value changes. The record is right only while every change of these
// settings goes through `apply`; it starts at OpenGL's initial state.
#pragma once

#include <GL/glew.h>

namespace nolvar {

struct RenderState {
    bool blend = false;              // GL_BLEND enabled
    GLenum blendSrcRGB = GL_ONE;     // glBlendFuncSeparate factors, in its argument order
    GLenum blendDstRGB = GL_ZERO;
    GLenum blendSrcAlpha = GL_ONE;
    GLenum blendDstAlpha = GL_ZERO;
    bool cullFace = false;    // GL_CULL_FACE enabled
    bool depthTest = false;   // GL_DEPTH_TEST enabled
    bool scissorTest = false; // GL_SCISSOR_TEST enabled
    bool stencilTest = false; // GL_STENCIL_TEST enabled
    bool depthMask = true;    // glDepthMask
    GLenum depthFunc = GL_LESS; // glDepthFunc
    bool programPointSize = false; // GL_PROGRAM_POINT_SIZE enabled: points take gl_PointSize

    bool operator==(const RenderState&) const = default;

    // Blending on, colour and alpha both weighted by the source's alpha over
    // one minus it: what is drawn lies over what is there, as much as it is
    // opaque.
    void blendOver()
    {
        blend = true;
        blendSrcRGB = blendSrcAlpha = GL_SRC_ALPHA;
        blendDstRGB = blendDstAlpha = GL_ONE_MINUS_SRC_ALPHA;
    }

    // Issues the GL calls for the settings of `state` that differ from the
    // last applied state, then records `state` as the last applied.
    static void apply(const RenderState& state);

    // The state last applied (OpenGL's initial state before the first apply).
    static const RenderState& lastApplied();
};

} // namespace nolvar
