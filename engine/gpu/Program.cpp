// Program creation, linking, uniform locations and the current-program record.
#include "engine/gpu/Program.h"

#include "engine/gpu/GlContext.h"
#include "engine/gpu/Shader.h"

#include <iostream>
#include <vector>

namespace nolvar {

std::shared_ptr<Program> Program::create(const char* vertexPath, const char* fragmentPath,
                                         const char* geometryPath)
{
    auto vertex = std::make_shared<Shader>();
    auto fragment = std::make_shared<Shader>();
    auto program = std::make_shared<Program>();
    bool stagesCompiled = vertex->loadFile(vertexPath, GL_VERTEX_SHADER);
    stagesCompiled = fragment->loadFile(fragmentPath, GL_FRAGMENT_SHADER) && stagesCompiled;
    std::shared_ptr<Shader> geometry;
    if (geometryPath) {
        geometry = std::make_shared<Shader>();
        stagesCompiled = geometry->loadFile(geometryPath, GL_GEOMETRY_SHADER) && stagesCompiled;
    }
    program->attach(vertex);
    program->attach(fragment);
    if (geometry)
        program->attach(geometry);
    program->link();
    // GL links a program that lacks a stage whose file was missing (a vertex
    // stage alone is valid GL); such a program is not the one asked for.
    program->linked = program->linked && stagesCompiled;
    if (!program->linked)
        std::cerr << "Failed to link program.\n" << std::flush;
    return program;
}

Program::~Program()
{
    if (id != 0 && GlContext::isCurrent())
        glDeleteProgram(id);
}

void Program::createGlProgram()
{
    if (id == 0)
        id = glCreateProgram();
}

void Program::attach(const std::shared_ptr<Shader>& shader)
{
    createGlProgram();
    if (shader->id != 0)
        glAttachShader(id, shader->id);
}

bool Program::link()
{
    uniformLocations.clear();
    createGlProgram();
    glLinkProgram(id);
    GLint status = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    linked = status == GL_TRUE;
    GLint length = 0;
    glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
    if (length > 1) {
        std::vector<GLchar> log(length);
        glGetProgramInfoLog(id, length, nullptr, log.data());
        std::string text(log.data());
        text.erase(text.find_last_not_of("\r\n") + 1);
        std::cerr << "Shader link failed:" << std::endl << text << std::endl;
    }
    return linked;
}

GLint Program::getUniformLocation(const char* name)
{
    const auto cached = uniformLocations.find(std::string_view(name));
    if (cached != uniformLocations.end())
        return cached->second;
    const GLint location = glGetUniformLocation(id, name);
    uniformLocations.emplace(name, location);
    return location;
}

void Program::bind()
{
    if (current.get() == this)
        return;
    std::shared_ptr<Program> self = weak_from_this().lock();
    if (!self) {
        std::cerr << "Program::bind: program " << id << " is not held by a shared pointer" << std::endl;
        return;
    }
    current = std::move(self);
    glUseProgram(id);
}

void Program::unbind()
{
    if (current)
        forceUnbind();
}

void Program::forceUnbind()
{
    glUseProgram(0);
    current.reset();
}

} // namespace nolvar
