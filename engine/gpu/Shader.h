// One GLSL stage of a program. Loads a source file, adds the stage define and
// the caller's defines, expands includes (ShaderPreprocessor.h) and compiles
// the result. Held by shared pointers; a program keeps only the GL object,
// so a `Shader` may be released once it is attached.
#pragma once

#include "engine/gpu/NonCopyable.h"
#include "engine/gpu/ShaderPreprocessor.h"

#include <GL/glew.h>

#include <set>
#include <string>

namespace nolvar {

class Shader : public NonCopyable {
public:
    Shader() = default;
    ~Shader() override;

    // Sets the define `name` to `value`; a null `value` removes it.
    void define(const char* name, const char* value);
    const ShaderDefines& getDefines() const { return defines; }

    // Reads `path` and compiles it for `stage`; false when the file cannot
    // be read or the compile fails (reported on standard error).
    bool loadFile(const char* path, GLenum stage);

    // Preprocesses and compiles `source`; `path` labels messages and locates
    // included files.
    bool compile(const char* source, GLenum stage, const std::string& path);

    bool compiled = false; // true once a compile succeeded
    GLuint id = 0;         // GL shader object, 0 until `compile` creates it
    std::set<std::string> files; // canonical paths of the source file and every file it included

private:
    void reportCompileFailure(const std::string& path) const;

    ShaderDefines defines;
};

} // namespace nolvar
