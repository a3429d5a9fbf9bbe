// A linked GLSL program. Built in one call from stage files, defines and the
// varyings a transform-feedback program captures (`build`, or `create` for a
// row of the programs table), or step by step (`attach`, `link`). Keeps a
// cache of uniform locations until the next link and a record of the current
// program, so that binding it again costs no GL call. `setUniform` is the one
// way values reach a program: a name the program does not use is reported
// once per program and name, unless it is one of the shared names
// (ShaderInterface.h) the engine offers every program.
#pragma once

#include "engine/gpu/NonCopyable.h"

#include <GL/glew.h>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nolvar {

class Shader;

// Stages a define reaches.
enum ShaderStageBits : unsigned {
    VertexStageBit = 1,
    FragmentStageBit = 2,
    GeometryStageBit = 4,
    AllStageBits = 7,
};

struct ShaderDefine {
    std::string name;  // upper case with underscores ("USE_SHADOW_MAP")
    std::string value; // the replacement text ("1")
    unsigned stages = AllStageBits;
};

// The vertex (or geometry) outputs a transform-feedback program writes into
// its capture buffers, declared to GL before the program links.
struct CapturedVaryings {
    std::vector<std::string> names;     // in capture order; empty: the program captures nothing
    GLenum mode = GL_INTERLEAVED_ATTRIBS; // or GL_SEPARATE_ATTRIBS: one buffer per name
};

// The stage files of a program, the defines added after their `#version`
// and, for a transform-feedback program, what it captures. Every member has
// a default, so a designated initializer names only what it needs.
struct ProgramSource {
    std::string vertex{};   // path of the vertex stage
    std::string fragment{}; // path of the fragment stage; empty: none, for a program that only captures
    std::string geometry{}; // path of the geometry stage; empty: none
    std::vector<ShaderDefine> defines{};
    CapturedVaryings captured{};
};

class Program : public NonCopyable, public std::enable_shared_from_this<Program> {
public:
    // Loads, compiles, attaches and links the stages; `geometryPath` may be
    // null. Always returns a program; `linked` tells whether it is usable.
    static std::shared_ptr<Program> create(const char* vertexPath, const char* fragmentPath,
                                           const char* geometryPath = nullptr);
    // The same from a source record with defines; a stage that fails to
    // compile leaves the program unlinked, reported once on standard error.
    static std::shared_ptr<Program> build(const ProgramSource& source);

    // Builds the program again from its source files (live reload). When the
    // new one links, it takes the place of the old one under this object,
    // so every holder draws with it; otherwise the old one stays in use.
    // False for a program that `build` did not make or that failed again.
    bool reload();
    // The programs made by `build` that are still alive and read the file
    // at `canonicalPath` (directly or through #include).
    static std::vector<std::shared_ptr<Program>> readingFile(const std::string& canonicalPath);

    // One line naming everything a program is built from (stage paths,
    // defines, captured varyings): equal for programs built from equal
    // sources. Empty for a program built by hand.
    static std::string identity(const ProgramSource& source);
    // The source an identity names, or nothing for text `identity` did not write.
    static std::optional<ProgramSource> sourceOfIdentity(const std::string& identity);
    // The programs made by `build` from a source of `identity` that are
    // still alive, the ones built ahead (below) included.
    static std::vector<std::shared_ptr<Program>> builtWithIdentity(const std::string& identity);
    // Builds a program now and keeps it for the next `build` of an equal
    // source, which takes it instead of compiling again: programs that are
    // built at their first draw (shader permutations) can so be compiled,
    // and drawn once, while the show loads.
    static std::shared_ptr<Program> buildAhead(const ProgramSource& source);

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
    // True when the linked program uses uniform `name`.
    bool hasUniform(const char* name) { return getUniformLocation(name) >= 0; }

    // Sends a value to uniform `name` of this program, which the caller has
    // bound. Samplers take the texture unit as an int.
    void setUniform(const char* name, int value);
    void setUniform(const char* name, float value);
    void setUniform(const char* name, const glm::vec2& value);
    void setUniform(const char* name, const glm::vec3& value);
    void setUniform(const char* name, const glm::vec4& value);
    void setUniform(const char* name, const glm::mat3& value);
    void setUniform(const char* name, const glm::mat4& value);
    // Arrays of `components` (1-4) ints or floats per element.
    void setUniformArray(const char* name, int components, std::span<const int> values);
    void setUniformArray(const char* name, int components, std::span<const float> values);
    // Arrays of matrices with `columns` x `rows` floats each, column-major.
    void setUniformMatrices(const char* name, int columns, int rows, std::span<const float> values);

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
    std::string label;   // names the program in diagnostics (its fragment file, else its vertex file), may be empty
    ProgramSource source; // what `build` made it from; empty for programs built by hand
    std::set<std::string> files; // canonical paths of every file its stages read

private:
    // Compiles and links `source` into this object's GL program.
    void buildFrom(const ProgramSource& source);
    void createGlProgram();
    // The location of `name`; -1 reported once unless the name is shared.
    GLint locationToSet(const char* name);

    std::map<std::string, GLint, std::less<>> uniformLocations; // name -> location, misses (-1) included
    std::set<std::string, std::less<>> reportedNames;           // unused names already reported

    // Holding it keeps the current program alive until another one is bound
    // or the record is cleared.
    static inline std::shared_ptr<Program> current;
    // Every program `build` made, for live reload.
    static inline std::vector<std::weak_ptr<Program>> built;
    // Programs built ahead and not yet taken by a `build`, in build order.
    static inline std::vector<std::shared_ptr<Program>> builtAhead;
};

} // namespace nolvar
