// A linked GLSL program. Built in one call from the stage files of a row of
// the programs table (`create`), or step by step (`attach`, `link`) by callers
// that need defines or transform-feedback varyings. Keeps a cache of uniform
// locations until the next link and a record of the current program, so that
// binding it again costs no GL call.
//
// Transform-feedback programs: create the program, `attach` the vertex stage,
// call glTransformFeedbackVaryings on `id`, then `link`.
#pragma once

#include "engine/gpu/NonCopyable.h"

#include <GL/glew.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace nolvar {

class Shader;

class Program : public NonCopyable, public std::enable_shared_from_this<Program> {
public:
    // Loads, compiles, attaches and links the stages; `geometryPath` may be
    // null. Always returns a program; `linked` tells whether it is usable.
    static std::shared_ptr<Program> create(const char* vertexPath, const char* fragmentPath,
                                           const char* geometryPath = nullptr);

    Program() = default;
    ~Program() override;

    // Attaches the shader's GL object, creating the GL program first if
    // needed. A shader that never reached the compiler has no GL object and
    // is skipped. The program does not keep `shader`.
    void attach(const std::shared_ptr<Shader>& shader);

    // Links and empties the uniform-location cache; returns `linked`.
    bool link();

    // The location of uniform `name`, asked of GL once per link (-1 included).
    GLint getUniformLocation(const char* name);

    // Makes this program current; no GL call when it already is. The program
    // must be held by a shared pointer.
    void bind();

    // Clears the current-program record and uses program 0, only when a
    // program is current.
    static void unbind();

    // Clears the record and uses program 0 whatever the record says.
    static void forceUnbind();

    // The program last made current through `bind`, or empty.
    static const std::shared_ptr<Program>& getCurrent() { return current; }

    GLuint id = 0;       // GL program object, 0 until `attach` or `link` creates it
    bool linked = false; // result of the last `link`

private:
    void createGlProgram();

    std::map<std::string, GLint, std::less<>> uniformLocations; // name -> location, misses (-1) included

    // Holding it keeps the current program alive until another one is bound
    // or the record is cleared.
    static inline std::shared_ptr<Program> current;
};

} // namespace nolvar
