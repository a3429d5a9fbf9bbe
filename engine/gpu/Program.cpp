// Program creation, linking, uniform locations and the current-program record.
#include "engine/gpu/Program.h"

#include "engine/gpu/DiagnosticText.h"
#include "engine/gpu/GlContext.h"
#include "engine/gpu/Shader.h"
#include "engine/gpu/ShaderInterface.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <vector>

namespace nolvar {
namespace {

// Loads one stage with the defines meant for it; false when it did not
// compile (the shader reported why).
bool loadStage(Shader& shader, const std::string& path, GLenum stage, unsigned stageBit,
               const std::vector<ShaderDefine>& defines)
{
    // Only defines whose stage mask has this stage's bit reach it: a define with stages 2
    // (FragmentStageBit) goes to the fragment shader alone. They are set before `loadFile`, so
    // they are in place when the file is compiled.
    for (const ShaderDefine& define : defines)
        if (define.stages & stageBit)
            shader.define(define.name.c_str(), define.value.c_str());
    return shader.loadFile(path.c_str(), stage);
}

// Tells GL, before `program` links, which outputs its feedback captures.
void declareCapturedVaryings(GLuint program, const CapturedVaryings& captured)
{
    // With no names GL is told nothing, and the program captures nothing.
    if (captured.names.empty())
        return;
    // The pointers point into `captured.names`, which outlives the GL call that reads them.
    std::vector<const GLchar*> names;
    for (const std::string& name : captured.names)
        names.push_back(name.c_str());
    glTransformFeedbackVaryings(program, static_cast<GLsizei>(names.size()), names.data(), captured.mode);
}

} // namespace

std::shared_ptr<Program> Program::create(const char* vertexPath, const char* fragmentPath,
                                         const char* geometryPath)
{
    // A null geometry path becomes the empty string that `buildFrom` takes as "no geometry stage".
    return build({vertexPath, fragmentPath, geometryPath ? geometryPath : "", {}});
}

std::shared_ptr<Program> Program::build(const ProgramSource& source)
{
    const std::string wanted = identity(source);
    // A program built ahead for an equal identity is handed over instead of compiling again. It is
    // erased from `builtAhead`, so a second `build` of the same source compiles a new one. It is
    // already in `built`, so it is not added again.
    const auto ahead = std::find_if(builtAhead.begin(), builtAhead.end(),
                                    [&](const auto& program) { return identity(program->source) == wanted; });
    if (ahead != builtAhead.end()) {
        std::shared_ptr<Program> program = *ahead;
        builtAhead.erase(ahead);
        return program;
    }
    auto program = std::make_shared<Program>();
    program->buildFrom(source);
    built.push_back(program);
    return program;
}

std::shared_ptr<Program> Program::buildAhead(const ProgramSource& source)
{
    auto program = std::make_shared<Program>();
    program->buildFrom(source);
    built.push_back(program);
    builtAhead.push_back(program);
    return program;
}

// Identities separate their fields with these characters; a name, value
// or path that holds one of them gets it as %XX.
static std::string identityField(const std::string& text)
{
    // '%' is itself reserved, so escaping can be undone: a literal "%" becomes "%25", and "a b"
    // becomes "a%20b".
    static const std::string reserved = "|,=@% \n";
    std::string out;
    for (char c : text) {
        if (reserved.find(c) == std::string::npos) {
            out += c;
            continue;
        }
        char code[4];
        // Three characters plus the terminator fit in `code`, because an unsigned char needs at
        // most two hex digits.
        std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
        out += code;
    }
    return out;
}

static std::string fromIdentityField(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Reverses `identityField`: each '%' followed by two characters is read as one hex-coded
        // byte.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

static std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // A trailing separator gives an empty last part: "a|b|" splits into "a", "b" and "".
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::string Program::identity(const ProgramSource& source)
{
    if (source.vertex.empty())
        return {};
    // Every identity holds exactly four '|', giving five fields. Example: vertex "v.glsl",
    // fragment "f.glsl", no geometry and define A=1 for all stages give "v.glsl|f.glsl||A=1@7,|".
    std::string text =
        identityField(source.vertex) + "|" + identityField(source.fragment) + "|" + identityField(source.geometry) + "|";
    for (const ShaderDefine& define : source.defines)
        text += identityField(define.name) + "=" + identityField(define.value) + "@" + std::to_string(define.stages) + ",";
    text += "|";
    for (const std::string& name : source.captured.names)
        text += identityField(name) + ",";
    // Each captured name ends with ',', and the mode word comes last: "pos,vel,interleaved".
    if (!source.captured.names.empty())
        text += source.captured.mode == GL_SEPARATE_ATTRIBS ? "separate" : "interleaved";
    return text;
}

std::optional<ProgramSource> Program::sourceOfIdentity(const std::string& identity)
{
    const std::vector<std::string> fields = split(identity, '|');
    // Five fields and a non-empty vertex path are exactly what `identity` writes for a source it
    // does not return empty for.
    if (fields.size() != 5 || fields[0].empty())
        return std::nullopt;
    ProgramSource source{fromIdentityField(fields[0]), fromIdentityField(fields[1]), fromIdentityField(fields[2])};
    // Each define ends with ',', so the last part after splitting is empty and is skipped.
    for (const std::string& define : split(fields[3], ',')) {
        const std::size_t equals = define.find('=');
        const std::size_t at = define.find('@');
        if (define.empty())
            continue;
        // Neither '=' nor '@' can occur escaped, so the first '=' and the first '@' are the
        // separators, and '=' must come first.
        if (equals == std::string::npos || at == std::string::npos || at < equals)
            return std::nullopt;
        source.defines.push_back({fromIdentityField(define.substr(0, equals)),
                                  fromIdentityField(define.substr(equals + 1, at - equals - 1)),
                                  static_cast<unsigned>(std::strtoul(define.c_str() + at + 1, nullptr, 10))});
    }
    std::vector<std::string> captured = split(fields[4], ',');
    // With no names the field is empty and splits into a single empty part. A mode word therefore
    // only follows one or more names.
    if (captured.size() > 1) {
        source.captured.mode = captured.back() == "separate" ? GL_SEPARATE_ATTRIBS : GL_INTERLEAVED_ATTRIBS;
        captured.pop_back();
        for (const std::string& name : captured)
            source.captured.names.push_back(fromIdentityField(name));
    }
    return source;
}

std::vector<std::shared_ptr<Program>> Program::builtWithIdentity(const std::string& wanted)
{
    std::vector<std::shared_ptr<Program>> programs;
    for (const auto& weak : built)
        if (auto program = weak.lock(); program && identity(program->source) == wanted)
            programs.push_back(program);
    return programs;
}

void Program::buildFrom(const ProgramSource& from)
{
    struct Stage {
        const std::string& path;
        GLenum type;
        unsigned bit;
    };
    const Stage stages[] = {
        {from.vertex, GL_VERTEX_SHADER, VertexStageBit},
        {from.fragment, GL_FRAGMENT_SHADER, FragmentStageBit},
        {from.geometry, GL_GEOMETRY_SHADER, GeometryStageBit},
    };
    source = from;
    label = from.fragment.empty() ? from.vertex : from.fragment;
    files.clear();
    bool stagesCompiled = true;
    for (const Stage& stage : stages) {
        // A missing fragment or geometry stage is left out, but the vertex stage is always loaded.
        // An empty vertex path therefore fails to compile and leaves the program unlinked.
        if (stage.path.empty() && stage.type != GL_VERTEX_SHADER) // only the vertex stage is required
            continue;
        auto shader = std::make_shared<Shader>();
        // `loadStage` is called before the `&&`, so every stage is compiled and its files are
        // recorded even after an earlier stage failed. This lets a later fix to any of those files
        // trigger a reload.
        stagesCompiled = loadStage(*shader, stage.path, stage.type, stage.bit, from.defines) && stagesCompiled;
        // A stage that failed is still passed to `attach`, which skips it when it has no GL
        // object.
        attach(shader);
        files.insert(shader->files.begin(), shader->files.end());
    }
    // This must come before `link`, because GL applies declared varyings only at the next link.
    // `id` already exists, since the vertex stage was attached.
    declareCapturedVaryings(id, from.captured);
    link();
    // GL links a program that lacks a stage whose file was missing (a vertex
    // stage alone is valid GL); such a program is not the one asked for.
    linked = linked && stagesCompiled;
    if (!linked)
        std::cerr << "Failed to link program.\n" << std::flush;
}

bool Program::reload()
{
    if (source.vertex.empty())
        return false;
    // The new build goes into a separate object, so a failed build leaves the running program
    // untouched.
    Program fresh;
    fresh.buildFrom(source);
    files = fresh.files; // a fixed include list is watched even when the build failed
    if (!fresh.linked)
        return false;
    // After the swap, `fresh` holds the old GL program and deletes it when it goes out of scope.
    std::swap(id, fresh.id); // `fresh` deletes the old GL program
    linked = true;
    // Locations cached for the old program may not hold for the new one. Names missing from the
    // new one may be reported again.
    uniformLocations.clear();
    reportedNames.clear();
    // GL still has the old program in use, so the new one is made current.
    if (current.get() == this)
        glUseProgram(id);
    return true;
}

std::vector<std::shared_ptr<Program>> Program::readingFile(const std::string& canonicalPath)
{
    std::vector<std::shared_ptr<Program>> readers;
    // Only this call prunes `built` of programs that are no longer alive.
    std::erase_if(built, [](const std::weak_ptr<Program>& program) { return program.expired(); });
    for (const std::weak_ptr<Program>& entry : built)
        if (auto program = entry.lock(); program && program->files.count(canonicalPath))
            readers.push_back(program);
    return readers;
}

Program::~Program()
{
    // Deleting is skipped when no GL context is current.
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
    // Cached locations belong to the previous link, so they are dropped before relinking.
    uniformLocations.clear();
    createGlProgram();
    glLinkProgram(id);
    GLint status = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    linked = status == GL_TRUE;
    GLint length = 0;
    glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
    // The length counts the terminating null, so 1 means an empty log.
    if (length > 1) {
        std::vector<GLchar> log(length);
        glGetProgramInfoLog(id, length, nullptr, log.data());
        std::cerr << "Shader link failed:" << std::endl << shortLog(log.data()) << std::endl;
    }
    return linked;
}

GLint Program::getUniformLocation(const char* name)
{
    // The `std::less<>` comparator lets a string_view look up the map without building a string.
    // Misses are cached as -1 too, so GL is asked once per name per link.
    const auto cached = uniformLocations.find(std::string_view(name));
    if (cached != uniformLocations.end())
        return cached->second;
    const GLint location = glGetUniformLocation(id, name);
    uniformLocations.emplace(name, location);
    return location;
}

GLint Program::locationToSet(const char* name)
{
    const GLint location = getUniformLocation(name);
    // Reports only a real miss in a linked program. An unlinked program misses every name, so
    // reporting there is left to the link failure.
    if (location >= 0 || !linked || isSharedUniformName(name))
        return location;
    // `insert(...).second` is true only the first time a name is seen, so each missing name is
    // printed once.
    if (reportedNames.insert(name).second)
        std::cerr << "Program::setUniform: program '" << label << "' has no uniform '" << name << "'" << std::endl;
    return location;
}

void Program::setUniform(const char* name, int value)
{
    glUniform1i(locationToSet(name), value);
}

void Program::setUniform(const char* name, float value)
{
    glUniform1f(locationToSet(name), value);
}

void Program::setUniform(const char* name, const glm::vec2& value)
{
    glUniform2fv(locationToSet(name), 1, glm::value_ptr(value));
}

void Program::setUniform(const char* name, const glm::vec3& value)
{
    glUniform3fv(locationToSet(name), 1, glm::value_ptr(value));
}

void Program::setUniform(const char* name, const glm::vec4& value)
{
    glUniform4fv(locationToSet(name), 1, glm::value_ptr(value));
}

void Program::setUniform(const char* name, const glm::mat3& value)
{
    glUniformMatrix3fv(locationToSet(name), 1, GL_FALSE, glm::value_ptr(value));
}

void Program::setUniform(const char* name, const glm::mat4& value)
{
    glUniformMatrix4fv(locationToSet(name), 1, GL_FALSE, glm::value_ptr(value));
}

void Program::setUniformArray(const char* name, int components, std::span<const int> values)
{
    using Send = void (*)(GLint, GLsizei, const GLint*);
    // Slot 0 is null, so the function pointer is indexed directly by the component count, which
    // the range check that follows keeps within 1 to 4.
    static const Send byComponents[] = {nullptr, glUniform1iv, glUniform2iv, glUniform3iv, glUniform4iv};
    if (components < 1 || components > 4)
        return;
    // The element count is `values.size()` divided by the component count, rounded down: 10 floats
    // with 3 components send 3 vec3s and leave the last float unsent.
    byComponents[components](locationToSet(name), static_cast<GLsizei>(values.size() / components), values.data());
}

void Program::setUniformArray(const char* name, int components, std::span<const float> values)
{
    using Send = void (*)(GLint, GLsizei, const GLfloat*);
    static const Send byComponents[] = {nullptr, glUniform1fv, glUniform2fv, glUniform3fv, glUniform4fv};
    if (components < 1 || components > 4)
        return;
    byComponents[components](locationToSet(name), static_cast<GLsizei>(values.size() / components), values.data());
}

void Program::setUniformMatrices(const char* name, int columns, int rows, std::span<const float> values)
{
    using Send = void (*)(GLint, GLsizei, GLboolean, const GLfloat*);
    // Indexed by [columns - 2][rows - 2], as GL names them (Matrix2x3fv: 2 columns, 3 rows).
    static const Send byShape[3][3] = {
        {glUniformMatrix2fv, glUniformMatrix2x3fv, glUniformMatrix2x4fv},
        {glUniformMatrix3x2fv, glUniformMatrix3fv, glUniformMatrix3x4fv},
        {glUniformMatrix4x2fv, glUniformMatrix4x3fv, glUniformMatrix4fv},
    };
    if (columns < 2 || columns > 4 || rows < 2 || rows > 4)
        return;
    // Example: 3 columns and 4 rows pick `byShape[1][2]` (glUniformMatrix3x4fv) with 12 floats per
    // matrix, so 24 values send 2 matrices.
    const size_t size = static_cast<size_t>(columns) * rows;
    byShape[columns - 2][rows - 2](locationToSet(name), static_cast<GLsizei>(values.size() / size), GL_FALSE,
                                   values.data());
}

void Program::bind()
{
    // When this program is already current, no GL call is made.
    if (current.get() == this)
        return;
    // Locking fails for a program not owned by a `shared_ptr`, such as the local copy `reload`
    // builds.
    std::shared_ptr<Program> self = weak_from_this().lock();
    if (!self) {
        std::cerr << "Program::bind: program " << id << " is not held by a shared pointer" << std::endl;
        return;
    }
    // The record holds a strong reference, so the current program cannot be destroyed while GL
    // still uses it.
    current = std::move(self);
    glUseProgram(id);
}

void Program::unbind()
{
    // Does nothing when no program is recorded as current, so GL is only called when there is
    // something to clear.
    if (current)
        forceUnbind();
}

void Program::forceUnbind()
{
    // Clears GL and the record without first checking the record.
    glUseProgram(0);
    current.reset();
}

} // namespace nolvar
