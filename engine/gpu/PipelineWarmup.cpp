// Replaying recorded pipeline keys with the show's programs and scratch
// objects, with the GL state read before and put back after each batch.
#include "engine/gpu/PipelineWarmup.h"

#include "engine/gpu/DiagnosticText.h"
#include "engine/gpu/GlContext.h"
#include "engine/gpu/Program.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

namespace nolvar {
namespace {

// Scratch framebuffer attachments are 4 by 4 texels, and bindTarget sets the viewport to match
// when a key draws into a framebuffer object.
const int scratchTargetSize = 4;          // texels: the side of a scratch framebuffer's buffers
// Each feedback binding gets 65536 bytes; binding i starts at 65536 * i in the one feedback
// buffer.
const GLsizeiptr feedbackRange = 1 << 16; // bytes of capture space per feedback binding
// Caps the bindings a separate-attribs program gets, so the feedback buffer is allocated at 4 *
// 65536 = 262144 bytes.
const GLuint maxFeedbackBindings = 4;

// The value starts at 0, so a query that writes nothing yields 0.
GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Maps a texture target to the query of what is bound on it; any target not listed, GL_TEXTURE_2D
// included, reads the 2D binding.
GLenum bindingOf(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_CUBE_MAP:
        return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_3D:
        return GL_TEXTURE_BINDING_3D;
    case GL_TEXTURE_2D_ARRAY:
        return GL_TEXTURE_BINDING_2D_ARRAY;
    case GL_TEXTURE_1D:
        return GL_TEXTURE_BINDING_1D;
    default:
        return GL_TEXTURE_BINDING_2D;
    }
}

// Vertices enough for one primitive of `mode`.
int verticesFor(GLenum mode)
{
    // The least vertex count that makes one whole primitive; strips, fans and plain triangles all
    // fall to the default of 3.
    switch (mode) {
    case GL_POINTS:
        return 1;
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        return 2;
    case GL_LINES_ADJACENCY:
    case GL_LINE_STRIP_ADJACENCY:
        return 4;
    case GL_TRIANGLES_ADJACENCY:
    case GL_TRIANGLE_STRIP_ADJACENCY:
        return 6;
    default:
        return 3;
    }
}

// The primitive a capturing draw writes: the geometry stage's output, else the draw's own.
GLenum capturedPrimitive(GLuint program, GLenum mode)
{
    // The attached shaders are listed so the loop can tell whether a geometry stage is present.
    GLint shaders = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &shaders);
    std::vector<GLuint> attached(static_cast<std::size_t>(shaders));
    glGetAttachedShaders(program, shaders, nullptr, attached.data());
    for (GLuint shader : attached) {
        GLint type = 0;
        glGetShaderiv(shader, GL_SHADER_TYPE, &type);
        if (type != GL_GEOMETRY_SHADER)
            continue;
        // Kept if the query writes nothing.
        GLint output = GL_TRIANGLE_STRIP;
        glGetProgramiv(program, GL_GEOMETRY_OUTPUT_TYPE, &output);
        // A geometry stage outputs points, line strips or triangle strips, while feedback begins
        // with a list mode, so each strip maps to its list.
        return output == GL_POINTS ? GL_POINTS : output == GL_LINE_STRIP ? GL_LINES : GL_TRIANGLES;
    }
    // Without a geometry stage the draw mode decides: 1 vertex gives points, 2 or 4 (lines,
    // strips, loops, line adjacency) give lines, and anything else, the 6-vertex adjacency modes
    // included, gives triangles.
    const int vertices = verticesFor(mode);
    return vertices == 1 ? GL_POINTS : vertices == 2 || vertices == 4 ? GL_LINES : GL_TRIANGLES;
}

// The format and type to allocate a texture of `internalFormat` with, as
// the show's own uploads give them: for an unsized internal format the
// driver picks the texel layout from them, so they must match.
void uploadFormat(GLenum internalFormat, GLenum& format, GLenum& type)
{
    // Formats no case names keep RGBA bytes; GL_RGBA8 and GL_RGBA16F reach the second switch this
    // way.
    format = GL_RGBA;
    type = GL_UNSIGNED_BYTE;
    switch (internalFormat) {
    // Unsized formats return at once, so their type stays unsigned bytes.
    case GL_RED: case GL_RG: case GL_RGB: case GL_RGBA:
        format = internalFormat; // pictures: bytes of as many channels as the format has
        return;
    // These sized families break rather than return, so the second switch can still pick their
    // type: GL_RG16F gets GL_RG here and GL_FLOAT there.
    case GL_R8: case GL_R16: case GL_R16F: case GL_R32F:
        format = GL_RED;
        break;
    case GL_RG8: case GL_RG16: case GL_RG16F: case GL_RG32F:
        format = GL_RG;
        break;
    case GL_RGB8: case GL_RGB16: case GL_RGB16F: case GL_RGB32F: case GL_R11F_G11F_B10F:
        format = GL_RGB;
        break;
    // Unsized and integer-sized depth formats both upload as unsigned ints.
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32:
        format = GL_DEPTH_COMPONENT;
        type = GL_UNSIGNED_INT;
        return;
    case GL_DEPTH_COMPONENT32F:
        format = GL_DEPTH_COMPONENT;
        type = GL_FLOAT;
        return;
    // Both combined depth-stencil formats upload as GL_DEPTH_STENCIL.
    case GL_DEPTH24_STENCIL8: case GL_DEPTH32F_STENCIL8:
        format = GL_DEPTH_STENCIL;
        type = GL_UNSIGNED_INT_24_8;
        return;
    // Integer formats of any channel count upload as GL_RGBA_INTEGER; the scratch images are
    // allocated with no data.
    case GL_R8UI: case GL_R16UI: case GL_R32UI: case GL_RG8UI: case GL_RG16UI: case GL_RG32UI:
    case GL_RGBA8UI: case GL_RGBA16UI: case GL_RGBA32UI:
        format = GL_RGBA_INTEGER;
        type = GL_UNSIGNED_INT;
        return;
    case GL_R8I: case GL_R16I: case GL_R32I: case GL_RG8I: case GL_RG16I: case GL_RG32I:
    case GL_RGBA8I: case GL_RGBA16I: case GL_RGBA32I:
        format = GL_RGBA_INTEGER;
        type = GL_INT;
        return;
    default:
        break;
    }
    // Only formats that broke out of the first switch arrive here, so depth, integer and unsized
    // formats never have their type changed.
    switch (internalFormat) {
    case GL_R16F: case GL_R32F: case GL_RG16F: case GL_RG32F: case GL_RGB16F: case GL_RGB32F:
    case GL_RGBA16F: case GL_RGBA32F: case GL_R11F_G11F_B10F:
        type = GL_FLOAT;
        break;
    case GL_R16: case GL_RG16: case GL_RGB16: case GL_RGBA16:
        type = GL_UNSIGNED_SHORT;
        break;
    default:
        break;
    }
}

// The side of a scratch texture with the same power-of-two-ness as
// `texels` and a full mip chain of `levels` levels.
int scratchSide(int texels, int levels)
{
    // 0 and negative counts are taken as not a power of two.
    const bool powerOfTwo = texels > 0 && (texels & (texels - 1)) == 0;
    // A power-of-two side of 2^(levels-1) has exactly `levels` levels: levels 4 gives 8, 4, 2, 1.
    // `levels` must be at least 1 for this shift.
    const int pot = 1 << (levels - 1);
    if (powerOfTwo)
        return pot;
    // One more than the power keeps the count and breaks the power: levels 4 gives 9, 4, 2, 1. For
    // one level, 2 would be a power of two, so 3 is used.
    return levels == 1 ? 3 : pot + 1;
}

// Only formats uploadFormat gives as depth or depth-stencil count; anything else is treated as a
// colour format.
bool isDepthFormat(GLenum format)
{
    GLenum upload = GL_NONE;
    GLenum type = GL_NONE;
    uploadFormat(format, upload, type);
    return upload == GL_DEPTH_COMPONENT || upload == GL_DEPTH_STENCIL;
}

} // namespace

// The GL state a batch changes, read at its start and put back at its end.
struct PipelineWarmup::SavedState {
    GLint program = 0, vertexArray = 0, arrayBuffer = 0, drawFramebuffer = 0, renderbuffer = 0;
    GLint activeUnit = GL_TEXTURE0, feedbackObject = 0, feedbackBuffer = 0, unpackBuffer = 0;
    GLint viewport[4] = {};
    // bindTarget sets this the first time a batch changes the window's draw buffer, so restore
    // puts back the value from before the batch.
    GLint windowDrawBuffer = GL_NONE; // GL_NONE: unchanged
    FixedState state;
    // Only the first binding seen per unit and target is kept, so later rebinds in the batch never
    // overwrite the original.
    std::map<std::pair<GLint, GLenum>, GLint> textures; // (unit, target) -> texture bound there

    // Reads the state on construction, so a SavedState must exist before anything in the batch
    // changes GL state.
    SavedState()
    {
        program = integer(GL_CURRENT_PROGRAM);
        vertexArray = integer(GL_VERTEX_ARRAY_BINDING);
        arrayBuffer = integer(GL_ARRAY_BUFFER_BINDING);
        drawFramebuffer = integer(GL_DRAW_FRAMEBUFFER_BINDING);
        renderbuffer = integer(GL_RENDERBUFFER_BINDING);
        activeUnit = integer(GL_ACTIVE_TEXTURE);
        feedbackObject = integer(GL_TRANSFORM_FEEDBACK_BINDING);
        feedbackBuffer = integer(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING);
        unpackBuffer = integer(GL_PIXEL_UNPACK_BUFFER_BINDING);
        glGetIntegerv(GL_VIEWPORT, viewport);
        state = currentFixedState();
        // With no unpack buffer bound, the null data pointers of the scratch uploads mean no data
        // instead of an offset into a buffer; restore binds the old one again.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }

    // Binds `texture` on `unit`, remembering what was there first.
    void bindTexture(GLint unit, GLenum target, GLuint texture)
    {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        if (!textures.count({unit, target}))
            textures[{unit, target}] = integer(bindingOf(target));
        // The active unit is left at `unit`; restore puts the saved active unit back.
        glBindTexture(target, texture);
    }

    void restore()
    {
        // Texture bindings go back first because each needs glActiveTexture, and the saved active
        // unit is set after them.
        for (const auto& [place, texture] : textures) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(place.first));
            glBindTexture(place.second, static_cast<GLuint>(texture));
        }
        glActiveTexture(static_cast<GLenum>(activeUnit));
        // The framebuffer must be 0 for glDrawBuffer to change the window's buffer; the saved
        // framebuffer is rebound right after.
        if (windowDrawBuffer != GL_NONE) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glDrawBuffer(static_cast<GLenum>(windowDrawBuffer));
        }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, static_cast<GLuint>(feedbackObject));
        glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLuint>(feedbackBuffer));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
        glBindVertexArray(static_cast<GLuint>(vertexArray));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        glUseProgram(static_cast<GLuint>(program));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        // Fixed state is applied last, after every binding is back.
        applyFixedState(state);
    }
};

// GL objects are freed only while a context is current; without one, finish is skipped.
PipelineWarmup::~PipelineWarmup()
{
    if (GlContext::isCurrent())
        finish();
}

// True when at least one key was read, even if some lines were bad. Keys are added to those
// already held, never cleared here.
bool PipelineWarmup::load(const std::string& path)
{
    std::string problem;
    std::ifstream in;
    if (!openList(path, in, problem)) {
        std::cerr << "PipelineWarmup::load: cannot read '" << path << "': " << problem
                  << "; shaders compile at their first draw" << std::endl;
        return false;
    }
    // readKeys has already reported any bad lines, so the message below is only for a list that is
    // empty without errors.
    const bool hadBadLines = !readKeys(path, in);
    if (keys.empty() && !hadBadLines)
        std::cerr << "PipelineWarmup::load: cannot read '" << path
                  << "': no pipelines in it; shaders compile at their first draw" << std::endl;
    return !keys.empty();
}

// Opens the list unless it is no regular file or larger than any list.
bool PipelineWarmup::openList(const std::string& path, std::ifstream& in, std::string& problem)
{
    // The error_code overloads keep failures from throwing; a status that cannot be read is
    // reported as file not found.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        problem = "file not found";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        problem = "not a regular file";
        return false;
    }
    // The size check is skipped when the size cannot be read.
    if (const auto size = std::filesystem::file_size(path, error); !error && size > largestList) {
        problem = mebibytes(size) + ", more than a pipeline list may hold (" + mebibytes(largestList) + ")";
        return false;
    }
    in.open(path);
    // The caller reads `problem` only when this returns false.
    problem = "cannot be opened";
    return static_cast<bool>(in);
}

// Reads the keys of the lines of `in`; of the bad lines, the first is told
// of with how many more there are. False when there were bad lines.
bool PipelineWarmup::readKeys(const std::string& path, std::ifstream& in)
{
    std::string line, firstError;
    std::size_t badLines = 0;
    // Line numbers count from 1 and include blank and comment lines, so reported positions match
    // the file.
    for (int number = 1; std::getline(in, line); ++number) {
        // Blank lines and lines starting with '#' are skipped and never count as bad.
        if (line.empty() || line[0] == '#')
            continue;
        std::string error;
        if (auto key = PipelineKey::fromText(line, error))
            keys.push_back(*key);
        else if (badLines++ == 0)
            firstError = path + ":" + std::to_string(number) + ": " + oneLine(error);
    }
    if (badLines == 0)
        return true;
    std::cerr << "PipelineWarmup::load: " << firstError << "; line skipped";
    if (badLines > 1)
        std::cerr << ", and " << badLines - 1 << " more bad lines";
    std::cerr << std::endl;
    return false;
}

// Replays the keys in [first, last), clamped to the list size, so loading can warm in batches.
// State is saved once and restored once per batch, not per key.
void PipelineWarmup::warm(std::size_t first, std::size_t last, PictureSize picture)
{
    SavedState saved;
    for (std::size_t i = first; i < last && i < keys.size(); ++i) {
        replay(keys[i], picture, saved);
        // The error flag is read after each key, so a logged error is tied to the key whose replay
        // raised it; keys are numbered from 1 in list order.
        if (const GLenum error = glGetError(); error != GL_NO_ERROR)
            std::cerr << "PipelineWarmup::warm: key " << i + 1 << " (" << keys[i].program << "): GL error 0x"
                      << std::hex << error << std::dec << std::endl;
    }
    saved.restore();
}

// A key with no identity draws nothing. Every built program sharing the identity is drawn; when
// none is built, one is built ahead from its source, and programs that failed to link are dropped.
std::vector<std::shared_ptr<Program>> PipelineWarmup::programsFor(const PipelineKey& key)
{
    if (key.program.empty())
        return {};
    std::vector<std::shared_ptr<Program>> programs = Program::builtWithIdentity(key.program);
    if (programs.empty())
        if (auto source = Program::sourceOfIdentity(key.program))
            programs.push_back(Program::buildAhead(*source));
    std::erase_if(programs, [](const auto& program) { return !program->linked; });
    return programs;
}

// Returns with nothing bound when no program matches, so a key without a program changes no state.
void PipelineWarmup::replay(const PipelineKey& key, PictureSize picture, SavedState& saved)
{
    const std::vector<std::shared_ptr<Program>> programs = programsFor(key);
    if (programs.empty())
        return;
    bindTarget(key.target, saved);
    bindTextures(key, picture, saved);
    // A fresh vertex array is made for each replay and kept until finish deletes it.
    glBindVertexArray(vertexArrayFor(key));
    applyFixedState(key.state);
    for (const auto& program : programs)
        drawWith(*program, key);
}

void PipelineWarmup::bindTarget(const TargetFormats& target, SavedState& saved)
{
    // Framebuffer objects are cached per set of target formats.
    if (!target.window) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebufferFor(target, saved));
        glViewport(0, 0, scratchTargetSize, scratchTargetSize);
        return;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const GLint drawBuffer = integer(GL_DRAW_BUFFER0);
    if (drawBuffer != static_cast<GLint>(target.windowDrawBuffer)) {
        // Keeps only the first original, so restore returns to the buffer from before the batch.
        if (saved.windowDrawBuffer == GL_NONE)
            saved.windowDrawBuffer = drawBuffer;
        glDrawBuffer(target.windowDrawBuffer);
    }
    // A 1 by 1 viewport confines what is drawn to one window pixel; windowTouched makes finish
    // clear the window.
    glViewport(0, 0, 1, 1);
    windowTouched = true;
}

void PipelineWarmup::bindTextures(const PipelineKey& key, PictureSize picture, SavedState& saved)
{
    // Every texture is made before any is bound: making one binds it on
    // unit 0, which would replace a texture already bound there.
    std::vector<GLuint> names;
    for (const SampledTexture& recorded : key.textures) {
        SampledTexture texture = recorded;
        // Sizes are resolved in texels with the divisor dropped, so dummyTexture's cache name
        // describes the real size: a width recorded with divisor 2 at picture width 1920 becomes
        // 960.
        texture.width = {recorded.width.resolve(picture.width), 0};
        texture.height = {recorded.height.resolve(picture.height), 0};
        // A unit with nothing bound in the show gets texture 0, as it had there.
        names.push_back(texture.bound ? dummyTexture(texture, saved) : 0);
    }
    for (std::size_t i = 0; i < key.textures.size(); ++i)
        saved.bindTexture(key.textures[i].unit, key.textures[i].target, names[i]);
}

void PipelineWarmup::drawWith(const Program& program, const PipelineKey& key)
{
    // The program stays in use after the draw; SavedState::restore puts the earlier one back at
    // the end of the batch.
    glUseProgram(program.id);
    // The samplers read the units they read in the show for this draw, and
    // the values the program had before it afterwards.
    std::vector<std::pair<GLint, GLint>> samplerUnits; // location, unit before
    // Samplers this program does not have (location -1) are skipped, and each changed unit is
    // remembered so the program keeps its own sampler values once the draw is done.
    for (const SamplerBinding& sampler : key.samplers) {
        const GLint location = glGetUniformLocation(program.id, sampler.uniform.c_str());
        if (location < 0)
            continue;
        GLint before = 0;
        glGetUniformiv(program.id, location, &before);
        samplerUnits.emplace_back(location, before);
        glUniform1i(location, sampler.unit);
    }
    const int vertices = verticesFor(key.mode);
    if (key.capturing) {
        // The feedback object and buffer are made once, on the first capturing key, and reused
        // until finish.
        if (!feedback) {
            glGenTransformFeedbacks(1, &feedback);
            glGenBuffers(1, &feedbackBuffer);
            glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedbackBuffer);
            glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, feedbackRange * maxFeedbackBindings, nullptr, GL_STREAM_COPY);
        }
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, feedback);
        GLint mode = GL_INTERLEAVED_ATTRIBS;
        GLint varyings = 1;
        glGetProgramiv(program.id, GL_TRANSFORM_FEEDBACK_BUFFER_MODE, &mode);
        glGetProgramiv(program.id, GL_TRANSFORM_FEEDBACK_VARYINGS, &varyings);
        // Separate attribs get one binding per varying, up to 4: six varyings bind ranges at 0,
        // 65536, 131072 and 196608. Interleaved attribs use binding 0 only.
        const GLuint bindings = mode == GL_SEPARATE_ATTRIBS ? std::min<GLuint>(varyings, maxFeedbackBindings) : 1;
        for (GLuint i = 0; i < bindings; ++i)
            glBindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, i, feedbackBuffer, feedbackRange * i, feedbackRange);
        // The begin mode must be the primitive this draw produces, as capturedPrimitive works it
        // out.
        glBeginTransformFeedback(capturedPrimitive(program.id, key.mode));
    }
    // The observer sees the key with all state set, just before the draw.
    if (replayObserver)
        replayObserver(key);
    // Indices come from the zero-filled index buffer attached to the vertex array, so every index
    // is 0. Instanced keys draw 2 instances so the divisor path runs.
    if (key.indexed)
        glDrawElementsInstanced(key.mode, vertices, GL_UNSIGNED_INT, nullptr, key.instanced ? 2 : 1);
    else
        glDrawArraysInstanced(key.mode, 0, vertices, key.instanced ? 2 : 1);
    if (key.capturing) {
        glEndTransformFeedback();
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    }
    for (const auto& [location, before] : samplerUnits)
        glUniform1i(location, before);
    // Counts draws made, one per program per key.
    ++draws;
}

// A vertex array of the key's layout, each of its buffers a scratch buffer
// of its own (sized for a few vertices at the recorded offsets, contents
// left undefined: the replay's few primitives land wherever they land in a
// scratch target or the hidden window).
GLuint PipelineWarmup::vertexArrayFor(const PipelineKey& key)
{
    // One size serves all of the key's buffers: the largest offset plus eight strides (a stride
    // counted as at least 64) plus 64, and never under 4096. Offset 8000 with stride 128 gives
    // 8000 + 1024 + 64 = 9088.
    GLsizeiptr bytes = 4096;
    for (const VertexInput& input : key.inputs)
        bytes = std::max<GLsizeiptr>(bytes, input.offset + 8 * std::max<GLsizei>(input.stride, 64) + 64);
    if (!indexBuffer) {
        const GLuint zeros[8] = {};
        glGenBuffers(1, &indexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, indexBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof zeros, zeros, GL_STATIC_DRAW);
    }
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    vertexArrays.push_back(vertexArray);
    glBindVertexArray(vertexArray);
    for (const VertexInput& input : key.inputs) {
        // Inputs with the same buffer number share one scratch buffer, like the interleaved stream
        // they came from.
        glBindBuffer(GL_ARRAY_BUFFER, scratchBuffer(static_cast<std::size_t>(input.buffer), bytes));
        // With a buffer bound, the pointer argument is the offset into it.
        const void* offset = reinterpret_cast<const void*>(input.offset);
        if (input.integer)
            glVertexAttribIPointer(input.location, input.size, input.type, input.stride, offset);
        else
            glVertexAttribPointer(input.location, input.size, input.type, input.normalized, input.stride, offset);
        glVertexAttribDivisor(input.location, input.divisor);
        glEnableVertexAttribArray(input.location);
    }
    // The index binding is vertex-array state, so it has to come while this array is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    return vertexArray;
}

GLuint PipelineWarmup::scratchBuffer(std::size_t index, GLsizeiptr bytes)
{
    // Buffer numbers above 15 all share the last scratch buffer.
    if (index >= 16)
        index = 15;
    // New buffers are generated together in one call, and their recorded sizes start at 0.
    if (vertexBuffers.size() <= index) {
        const std::size_t first = vertexBuffers.size();
        vertexBuffers.resize(index + 1);
        glGenBuffers(static_cast<GLsizei>(index + 1 - first), vertexBuffers.data() + first);
        vertexBufferBytes.resize(index + 1, 0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffers[index]);
    // A buffer is reallocated only when it must grow and never shrinks; its contents stay
    // undefined.
    if (vertexBufferBytes[index] < bytes) {
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
        vertexBufferBytes[index] = bytes;
    }
    return vertexBuffers[index];
}

GLuint PipelineWarmup::dummyTexture(const SampledTexture& texture, SavedState& saved)
{
    // The unit is zeroed before the description becomes the cache name, so one scratch texture
    // serves the same texture on any unit.
    SampledTexture described = texture;
    described.unit = 0;
    PipelineKey holder;
    holder.textures = {described};
    const std::string name = holder.toText();
    if (auto found = textures.find(name); found != textures.end())
        return found->second;
    const int widest = std::max({texture.width.texels, texture.height.texels, texture.depth});
    // levels 0 means the whole chain, which is measured from the widest side.
    const int levels = texture.levels ? texture.levels : fullMipChain(widest);
    // Width 100 with 3 levels gives side 5 (5, 2, 1); width 256 with 3 levels gives side 4.
    const int width = scratchSide(texture.width.texels, levels);
    // Cube faces must be square, so height copies width.
    const int height = texture.target == GL_TEXTURE_CUBE_MAP ? width : scratchSide(texture.height.texels, levels);
    // A 2D array's layer count comes from texture.depth itself at the upload below; this side is
    // used only for 3D textures.
    const int depth = scratchSide(texture.depth, levels);
    GLuint id = 0;
    glGenTextures(1, &id);
    // Bound on unit 0 through `saved`, so that unit's earlier binding comes back at restore.
    saved.bindTexture(0, texture.target, id);
    const GLenum target = texture.target;
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, texture.baseLevel);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, texture.maxLevel);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, texture.minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, texture.magFilter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, texture.wrapS);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, texture.wrapT);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, texture.wrapR);
    glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, texture.compareMode);
    glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, texture.compareFunc);
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, texture.swizzle);
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    uploadFormat(texture.internalFormat, format, type);
    const auto internal = static_cast<GLint>(texture.internalFormat);
    // Every level from 0 to levels - 1 is allocated with no data; each side halves per level,
    // never below 1.
    for (int level = 0; level < levels; ++level) {
        const int w = std::max(1, width >> level);
        const int h = std::max(1, height >> level);
        const int d = std::max(1, depth >> level);
        if (texture.target == GL_TEXTURE_CUBE_MAP)
            for (GLenum face = 0; face < 6; ++face)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, internal, w, w, 0, format, type, nullptr);
        else if (texture.target == GL_TEXTURE_3D || texture.target == GL_TEXTURE_2D_ARRAY)
            glTexImage3D(texture.target, level, internal, w, h, texture.target == GL_TEXTURE_3D ? d : texture.depth, 0,
                         format, type, nullptr);
        else
            glTexImage2D(texture.target, level, internal, w, h, 0, format, type, nullptr);
    }
    // The name keys the cache, so a later identical description reuses this texture.
    textures.emplace(name, id);
    return id;
}

// Cached by the text of the target formats, so keys writing the same formats share one
// framebuffer.
GLuint PipelineWarmup::framebufferFor(const TargetFormats& target, SavedState& saved)
{
    PipelineKey holder;
    holder.target = target;
    const std::string name = holder.toText();
    if (auto found = framebuffers.find(name); found != framebuffers.end())
        return found->second;
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    // GL_NONE keeps its place so attachment i stays draw buffer i.
    std::vector<GLenum> drawBuffers;
    for (std::size_t i = 0; i < target.colour.size(); ++i) {
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        drawBuffers.push_back(target.colour[i] == GL_NONE ? GL_NONE : attachment);
        if (target.colour[i] == GL_NONE)
            continue;
        GLuint texture = 0;
        glGenTextures(1, &texture);
        attachmentTextures.push_back(texture);
        saved.bindTexture(0, GL_TEXTURE_2D, texture);
        GLenum format = GL_RGBA;
        GLenum type = GL_UNSIGNED_BYTE;
        uploadFormat(target.colour[i], format, type);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(target.colour[i]), scratchTargetSize, scratchTargetSize, 0,
                     format, type, nullptr);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
    }
    // A depth renderbuffer is made only for a format isDepthFormat recognizes; depthStencilShared
    // attaches it to both depth and stencil.
    if (target.depth != GL_NONE && isDepthFormat(target.depth)) {
        GLuint depth = 0;
        glGenRenderbuffers(1, &depth);
        renderbuffers.push_back(depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, target.depth, scratchTargetSize, scratchTargetSize);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER,
                                  target.depthStencilShared ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depth);
    }
    // A framebuffer with no colour draw buffers writes none.
    if (drawBuffers.empty())
        glDrawBuffer(GL_NONE);
    else
        glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    // The framebuffer is left bound; bindTarget binds it again in any case.
    framebuffers.emplace(name, framebuffer);
    return framebuffer;
}

void PipelineWarmup::finish()
{
    // Returns when nothing was made and the window was never drawn to.
    if (textures.empty() && framebuffers.empty() && vertexArrays.empty() && !feedback && !windowTouched)
        return;
    if (windowTouched) {
        // This SavedState puts back the colour mask, clear target and bindings changed by the
        // clear below.
        SavedState saved;
        GLfloat clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The mask is opened so the clear writes every channel, covering the pixels the replays
        // drew, with opaque black; the clear colour is put back afterwards.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        saved.restore();
        windowTouched = false;
    }
    // Textures made for framebuffer attachments are kept apart from the cached ones and deleted
    // separately.
    for (const auto& [name, texture] : textures)
        glDeleteTextures(1, &texture);
    for (const auto& [name, framebuffer] : framebuffers)
        glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(static_cast<GLsizei>(attachmentTextures.size()), attachmentTextures.data());
    glDeleteRenderbuffers(static_cast<GLsizei>(renderbuffers.size()), renderbuffers.data());
    glDeleteVertexArrays(static_cast<GLsizei>(vertexArrays.size()), vertexArrays.data());
    glDeleteBuffers(static_cast<GLsizei>(vertexBuffers.size()), vertexBuffers.data());
    // Names still 0, from objects never made, are ignored by GL's delete calls.
    glDeleteBuffers(1, &indexBuffer);
    glDeleteBuffers(1, &feedbackBuffer);
    glDeleteTransformFeedbacks(1, &feedback);
    textures.clear();
    framebuffers.clear();
    attachmentTextures.clear();
    renderbuffers.clear();
    vertexArrays.clear();
    vertexBuffers.clear();
    vertexBufferBytes.clear();
    // Reset to 0 so a later warm makes new objects instead of using deleted names.
    indexBuffer = feedbackBuffer = feedback = 0;
}

} // namespace nolvar
