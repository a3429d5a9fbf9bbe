// A GL renderbuffer, used as a 32-bit depth buffer for off-screen rendering.
// It has no binding cache: only its creator binds it, briefly.
#pragma once

#include "engine/gpu/GpuMemory.h"
#include "engine/gpu/NonCopyable.h"

#include <GL/glew.h>

#include <memory>

namespace nolvar {

class RenderBuffer : public NonCopyable {
public:
    GLuint id = 0; // GL name, 0 until generated
    CountedBytes storage{GpuMemoryKind::Textures}; // bytes of its image

    ~RenderBuffer() override;

    // Generates the name if it is still 0.
    void ensureGenerated();
};

// A depth renderbuffer (GL_DEPTH_COMPONENT32) of `width` x `height` pixels.
std::shared_ptr<RenderBuffer> createDepthRenderBuffer(GLsizei width, GLsizei height);

} // namespace nolvar
