// Linked programs from GLSL text held in the scene GL tests, so each test
// shows the uniforms it reads back next to its checks.
#pragma once

#include "engine/gpu/Program.h"
#include "engine/gpu/Shader.h"

#include <memory>

namespace scenetest {

// A program linked from a vertex and a fragment stage; empty when either
// stage fails to compile or the link fails (reported on standard error).
inline std::shared_ptr<nolvar::Program> programFromSource(const char* vertexSource, const char* fragmentSource)
{
    auto vertex = std::make_shared<nolvar::Shader>();
    auto fragment = std::make_shared<nolvar::Shader>();
    if (!vertex->compile(vertexSource, GL_VERTEX_SHADER, "test_vert.glsl") ||
        !fragment->compile(fragmentSource, GL_FRAGMENT_SHADER, "test_frag.glsl"))
        return nullptr;
    auto program = std::make_shared<nolvar::Program>();
    program->attach(vertex);
    program->attach(fragment);
    return program->link() ? program : nullptr;
}

} // namespace scenetest
