// Shader loading and compiling; the text work is done by ShaderPreprocessor.
#include "engine/gpu/Shader.h"

#include "engine/gpu/DiagnosticText.h"
#include "engine/gpu/GlContext.h"

#include <iostream>
#include <vector>

namespace nolvar {

Shader::~Shader()
{
    if (id != 0 && GlContext::isCurrent())
        glDeleteShader(id);
}

void Shader::define(const char* name, const char* value)
{
    if (value)
        defines[name] = value;
    else
        defines.erase(name);
}

bool Shader::loadFile(const char* path, GLenum stage)
{
    std::string source, problem;
    files.insert(canonicalShaderPath(path)); // watched even while missing
    if (!readShaderFile(path, source, &problem)) {
        std::cerr << path << ": " << problem << std::endl;
        return false;
    }
    return compile(source.c_str(), stage, path);
}

bool Shader::compile(const char* source, GLenum stage, const std::string& path)
{
    if (const char* stageDefine = stageDefineName(stage))
        defines[stageDefine] = "1";
    std::string text;
    if (!assembleShaderSource(source, defines, path, text, &files))
        return false;
    id = glCreateShader(stage);
    const GLchar* sources[] = {text.c_str()};
    glShaderSource(id, 1, sources, nullptr);
    glCompileShader(id);
    GLint status = GL_FALSE;
    glGetShaderiv(id, GL_COMPILE_STATUS, &status);
    compiled = status == GL_TRUE;
    if (!compiled)
        reportCompileFailure(path);
    return compiled;
}

// Writes the failure line and, when the compiler left one, the first
// messages of its log (DiagnosticText.h) on the lines after it.
void Shader::reportCompileFailure(const std::string& path) const
{
    std::cerr << path << ": compilation failed:" << std::endl;
    GLint length = 0;
    glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return;
    std::vector<GLchar> log(length);
    glGetShaderInfoLog(id, length, nullptr, log.data());
    std::cerr << shortLog(log.data()) << std::endl;
}

} // namespace nolvar
