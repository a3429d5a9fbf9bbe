// A transform-feedback object: the GPU particle systems capture vertices into
// buffers through it, and a `Geometry` can later draw exactly the number of
// vertices it captured. Callers drive the capture themselves
// (GL_RASTERIZER_DISCARD, glBeginTransformFeedback, draw,
// glEndTransformFeedback).
#pragma once

#include "engine/gpu/Bindable.h"
#include "engine/gpu/Buffer.h"

#include <memory>

namespace nolvar {

class FeedbackObject : public Bindable<FeedbackObject, 1> {
public:
    static constexpr std::array<GLenum, 1> bindingTargets{GL_TRANSFORM_FEEDBACK};

    ~FeedbackObject() override;

    // Attaches `buffer` as capture output `index` of the bound feedback object;
    // the binding cache is not involved.
    static void bindBufferBase(GLuint index, const std::shared_ptr<Buffer>& buffer);

protected:
    GLenum bindTarget() override;
    GLenum unbindTarget() override;
    void generate() override;
};

} // namespace nolvar
