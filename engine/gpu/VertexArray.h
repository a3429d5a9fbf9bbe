// A GL vertex-array object. Each `Geometry` embeds one, fills it from its
// attributes and binds it around every draw; there is no binding cache,
// because only the geometry itself ever binds it.
#pragma once

#include "engine/gpu/NonCopyable.h"

#include <GL/glew.h>

namespace nolvar {

class VertexArray : public NonCopyable {
public:
    GLuint id = 0; // GL name, 0 until generated

    ~VertexArray() override;

    // Generates the name if it is still 0.
    void ensureGenerated();
    // Generates the name if needed and binds it.
    void bind();
    // Binds vertex array 0.
    static void unbind();
};

} // namespace nolvar
