// Transform-feedback object binding and capture buffers.
#include "engine/gpu/FeedbackObject.h"

#include "engine/gpu/GlContext.h"

namespace nolvar {

FeedbackObject::~FeedbackObject()
{
    // Deletes the name only while a GL context is current; otherwise the name is left alone.
    if (id != 0 && GlContext::isCurrent())
        glDeleteTransformFeedbacks(1, &id);
}

void FeedbackObject::bindBufferBase(GLuint index, const std::shared_ptr<Buffer>& buffer)
{
    // `index` selects the capture output of the currently bound feedback object. GL also sets the
    // general GL_TRANSFORM_FEEDBACK_BUFFER binding to `buffer`.
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, index, buffer->id);
}

GLenum FeedbackObject::bindTarget()
{
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, id);
    return GL_TRANSFORM_FEEDBACK;
}

GLenum FeedbackObject::unbindTarget()
{
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    return GL_TRANSFORM_FEEDBACK;
}

void FeedbackObject::generate()
{
    glGenTransformFeedbacks(1, &id);
}

} // namespace nolvar
