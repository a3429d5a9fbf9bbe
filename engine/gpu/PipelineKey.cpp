// Reading a draw's pipeline key from the GL state, and its one-line text form.
#include "engine/gpu/PipelineKey.h"

#include "engine/gpu/Geometry.h"
#include "engine/gpu/Program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace nolvar {
namespace {

// extentOf tries the divisors 1, 2, 4, ... up to this one, seven in all.
const int maxPictureDivisor = 64; // the smallest picture-sized targets are blur levels of 1/64
// Caps the level count describeBoundTexture reads.
const int maxMipLevels = 16;
// Locations 0 to 15 are read from GL, and readInputs reads no more than this many inputs from
// text.
const int maxVertexInputs = 16;

// --- text form ------------------------------------------------------------

// Spaces and percent signs in a program's identity become %20 and %25, so
// that a key stays a list of space-separated fields.
std::string escaped(const std::string& text)
{
    // Escaping '%' as well keeps the mapping reversible: a name holding "a%20b" is written
    // "a%2520b" and reads back as "a%20b", not "a b".
    std::string out;
    for (char c : text) {
        if (c == ' ')
            out += "%20";
        else if (c == '%')
            out += "%25";
        else
            out += c;
    }
    return out;
}

std::string unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // compare with a length of 3 near the end of the text sees fewer characters and does not
        // match, so a trailing "%2" or any other '%' sequence is copied as it stands.
        if (text[i] == '%' && text.compare(i, 3, "%20") == 0) {
            out += ' ';
            i += 2;
        } else if (text[i] == '%' && text.compare(i, 3, "%25") == 0) {
            out += '%';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A float written so that reading it back gives the same float.
std::string floatText(float value)
{
    char text[32];
    // Nine significant digits are enough to tell every two floats apart; FieldReader::real parses
    // them back with strtof.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

class FieldWriter {
public:
    FieldWriter& word(const std::string& text)
    {
        // A space goes before every field but the first, so the text has no leading or trailing
        // space.
        out << (first ? "" : " ") << text;
        first = false;
        return *this;
    }
    // A fold over the arguments writes each as a long long, so bools become 0 or 1, GLenums their
    // decimal values, and sizes their counts.
    template <typename... Values>
    FieldWriter& numbers(Values... values)
    {
        ((out << (first ? "" : " ") << static_cast<long long>(values), first = false), ...);
        return *this;
    }
    std::string text() const { return out.str(); }

private:
    std::ostringstream out;
    bool first = true;
};

class FieldReader {
public:
    explicit FieldReader(const std::string& line) : in(line) {}

    // Reads the next field, which must be `label`.
    void expect(const char* label)
    {
        std::string word;
        // Once the reader has failed, every later read does nothing, so `error` keeps the first
        // failure, the one nearest its cause.
        if (ok && (!(in >> word) || word != label))
            fail(std::string("expected '") + label + "'");
    }
    std::string word()
    {
        std::string text;
        if (ok && !(in >> text))
            fail("the line ends early");
        return text;
    }
    template <typename T>
    void number(T& value)
    {
        // `value` is always assigned: with the value read, or with 0 once the reader has failed or
        // the field is not a number, so fields after an error hold zeros.
        long long read = 0;
        if (ok && !(in >> read))
            fail("a field is not a number");
        value = static_cast<T>(read);
    }
    template <typename... Values>
    void numbers(Values&... values)
    {
        (number(values), ...);
    }
    float real()
    {
        // strtof must consume the whole word, so "1.5x" fails; an empty word, which word() returns
        // once the line has ended, fails too.
        const std::string text = word();
        char* end = nullptr;
        const float value = std::strtof(text.c_str(), &end);
        if (ok && (text.empty() || *end != '\0'))
            fail("'" + text + "' is not a number");
        return value;
    }
    void finish()
    {
        // Any field left after the last expected one is an error, so a line with extra groups is
        // rejected rather than read in part.
        std::string rest;
        if (ok && in >> rest)
            fail("unexpected '" + rest + "' at the end");
    }
    // Public so the caller checks them once, after the whole line has been read.
    bool ok = true;
    std::string error;

private:
    void fail(const std::string& why)
    {
        ok = false;
        error = why;
    }
    std::istringstream in;
};

void writeInputs(FieldWriter& out, const std::vector<VertexInput>& inputs)
{
    // The count goes first so the reader knows how many groups of nine numbers follow.
    out.word("inputs").numbers(inputs.size());
    for (const VertexInput& v : inputs)
        out.numbers(v.location, v.size, v.type, v.normalized, v.integer, v.stride, v.offset, v.divisor, v.buffer);
}

void readInputs(FieldReader& in, std::vector<VertexInput>& inputs)
{
    in.expect("inputs");
    std::size_t count = 0;
    in.number(count);
    // Reading stops at the first error or at maxVertexInputs; if the count was larger, the groups
    // left over meet expect("textures") and fail it.
    for (std::size_t i = 0; in.ok && i < count && i < maxVertexInputs; ++i) {
        VertexInput v;
        in.numbers(v.location, v.size, v.type, v.normalized, v.integer, v.stride, v.offset, v.divisor, v.buffer);
        inputs.push_back(v);
    }
}

void writeTextures(FieldWriter& out, const std::vector<SampledTexture>& textures)
{
    // Each texture is written as 23 numbers, in the order readTextures reads them.
    out.word("textures").numbers(textures.size());
    for (const SampledTexture& t : textures)
        out.numbers(t.unit, t.target, t.bound, t.internalFormat, t.width.texels, t.width.pictureDivisor,
                    t.height.texels, t.height.pictureDivisor, t.depth, t.levels, t.baseLevel, t.maxLevel,
                    t.minFilter, t.magFilter, t.wrapS, t.wrapT, t.wrapR, t.compareMode, t.compareFunc,
                    t.swizzle[0], t.swizzle[1], t.swizzle[2], t.swizzle[3]);
}

void readTextures(FieldReader& in, std::vector<SampledTexture>& textures)
{
    in.expect("textures");
    std::size_t count = 0;
    in.number(count);
    // At most 64 textures are read; groups beyond that make the next label check fail.
    for (std::size_t i = 0; in.ok && i < count && i < 64; ++i) {
        SampledTexture t;
        in.numbers(t.unit, t.target, t.bound, t.internalFormat, t.width.texels, t.width.pictureDivisor,
                   t.height.texels, t.height.pictureDivisor, t.depth, t.levels, t.baseLevel, t.maxLevel, t.minFilter,
                   t.magFilter, t.wrapS, t.wrapT, t.wrapR, t.compareMode, t.compareFunc, t.swizzle[0], t.swizzle[1],
                   t.swizzle[2], t.swizzle[3]);
        textures.push_back(t);
    }
}

void writeSamplers(FieldWriter& out, const std::vector<SamplerBinding>& samplers)
{
    out.word("samplers").numbers(samplers.size());
    // The uniform name is escaped so that one name stays one field; the unit follows it.
    for (const SamplerBinding& sampler : samplers)
        out.word(escaped(sampler.uniform)).numbers(sampler.unit);
}

void readSamplers(FieldReader& in, std::vector<SamplerBinding>& samplers)
{
    in.expect("samplers");
    std::size_t count = 0;
    in.number(count);
    for (std::size_t i = 0; in.ok && i < count && i < 64; ++i) {
        SamplerBinding sampler;
        sampler.uniform = unescaped(in.word());
        in.number(sampler.unit);
        samplers.push_back(sampler);
    }
}

void writeTarget(FieldWriter& out, const TargetFormats& target)
{
    // The window flag and its draw buffer are always written, and the number of colour formats
    // comes before the formats themselves.
    out.word("target").numbers(target.window, target.windowDrawBuffer, target.colour.size());
    for (GLenum format : target.colour)
        out.numbers(format);
    out.numbers(target.depth, target.depthStencilShared);
}

void readTarget(FieldReader& in, TargetFormats& target)
{
    in.expect("target");
    std::size_t count = 0;
    in.numbers(target.window, target.windowDrawBuffer, count);
    // At most 8 colour formats are read; a larger count leaves formats that then break the fields
    // after them.
    for (std::size_t i = 0; in.ok && i < count && i < 8; ++i) {
        GLenum format = GL_NONE;
        in.number(format);
        target.colour.push_back(format);
    }
    in.numbers(target.depth, target.depthStencilShared);
}

void writeState(FieldWriter& out, const FixedState& s)
{
    // The 24 integer fields, in the order readState reads them.
    out.word("state").numbers(s.blend, s.blendSrcRgb, s.blendDstRgb, s.blendSrcAlpha, s.blendDstAlpha,
                              s.blendEquationRgb, s.blendEquationAlpha, s.colourMask, s.depthTest, s.depthFunc,
                              s.depthMask, s.cull, s.cullFace, s.frontFace, s.polygonOffsetFill, s.programPointSize,
                              s.pointSpriteOrigin, s.rasterizerDiscard, s.depthClamp, s.stencilTest,
                              s.alphaToCoverage, s.multisample, s.framebufferSrgb, s.clipDistances);
    // The two floats are written as words because numbers() casts to long long, which would turn
    // 1.5 into 1.
    out.word(floatText(s.polygonOffsetFactor)).word(floatText(s.polygonOffsetUnits));
}

void readState(FieldReader& in, FixedState& s)
{
    in.expect("state");
    in.numbers(s.blend, s.blendSrcRgb, s.blendDstRgb, s.blendSrcAlpha, s.blendDstAlpha, s.blendEquationRgb,
               s.blendEquationAlpha, s.colourMask, s.depthTest, s.depthFunc, s.depthMask, s.cull, s.cullFace,
               s.frontFace, s.polygonOffsetFill, s.programPointSize, s.pointSpriteOrigin, s.rasterizerDiscard,
               s.depthClamp, s.stencilTest, s.alphaToCoverage, s.multisample, s.framebufferSrgb, s.clipDistances);
    // Read after the 24 integers, in the order writeState wrote them.
    s.polygonOffsetFactor = in.real();
    s.polygonOffsetUnits = in.real();
}

// --- reading the GL state -------------------------------------------------

GLint integer(GLenum name)
{
    // Only for single-valued queries, since just one GLint is given to GL.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

bool enabled(GLenum capability)
{
    return glIsEnabled(capability) == GL_TRUE;
}

std::vector<VertexInput> readVertexInputs()
{
    std::vector<VertexInput> inputs;
    // Each input's buffer is numbered by where its GL name first appears, so keys do not depend on
    // GL names: inputs reading buffers 7, 3 and 7 get 0, 1 and 0.
    std::vector<GLint> buffers; // buffer objects in the order the inputs first read them
    for (GLuint location = 0; location < maxVertexInputs; ++location) {
        auto attribute = [location](GLenum name) {
            GLint value = 0;
            glGetVertexAttribiv(location, name, &value);
            return value;
        };
        // Disabled locations are left out, so a key lists only the inputs a draw reads.
        if (!attribute(GL_VERTEX_ATTRIB_ARRAY_ENABLED))
            continue;
        VertexInput input;
        input.location = location;
        input.size = attribute(GL_VERTEX_ATTRIB_ARRAY_SIZE);
        input.type = static_cast<GLenum>(attribute(GL_VERTEX_ATTRIB_ARRAY_TYPE));
        input.normalized = attribute(GL_VERTEX_ATTRIB_ARRAY_NORMALIZED) != 0;
        input.integer = attribute(GL_VERTEX_ATTRIB_ARRAY_INTEGER) != 0;
        input.stride = attribute(GL_VERTEX_ATTRIB_ARRAY_STRIDE);
        input.divisor = static_cast<GLuint>(attribute(GL_VERTEX_ATTRIB_ARRAY_DIVISOR));
        void* pointer = nullptr;
        glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        // With a buffer bound, the attribute pointer is the byte offset into that buffer.
        input.offset = reinterpret_cast<GLintptr>(pointer);
        const GLint buffer = attribute(GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING);
        auto known = std::find(buffers.begin(), buffers.end(), buffer);
        input.buffer = static_cast<int>(known - buffers.begin());
        if (known == buffers.end())
            buffers.push_back(buffer);
        inputs.push_back(input);
    }
    return inputs;
}

// The texture target a sampler type reads, and the binding that names it.
struct SamplerTarget {
    GLenum target = GL_NONE;
    GLenum binding = GL_NONE;
};

// Sampler types not listed give GL_NONE, and readSampledTextures skips such uniforms.
SamplerTarget samplerTarget(GLenum type)
{
    switch (type) {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        return {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D};
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
        return {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP};
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
        return {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D};
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
        return {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY};
    case GL_SAMPLER_1D:
        return {GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D};
    default:
        return {};
    }
}

// Records a size as a fraction of the picture when it equals the picture size divided by 1, 2, 4
// ... 64, rounded down or up: with a 1081-texel picture, 541 matches (1081 + 1) / 2 and gets
// divisor 2, while 256 matches none and keeps divisor 0 as a fixed size; the smallest matching
// divisor wins.
TexelExtent extentOf(int texels, int pictureSize)
{
    TexelExtent extent{texels, 0};
    for (int divisor = 1; pictureSize > 0 && divisor <= maxPictureDivisor; divisor *= 2)
        if (texels == pictureSize / divisor || texels == (pictureSize + divisor - 1) / divisor) {
            extent.pictureDivisor = divisor;
            break;
        }
    return extent;
}

// Fills in what the texture bound on the current unit at `target` is; the
// caller has made its unit active.
void describeBoundTexture(SampledTexture& texture, PictureSize picture)
{
    const GLenum target = texture.target;
    // Level parameters of a cube map are read from one face, positive X, which stands for all six.
    const GLenum levelTarget = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target;
    auto level = [levelTarget](int index, GLenum name) {
        GLint value = 0;
        glGetTexLevelParameteriv(levelTarget, index, name, &value);
        return value;
    };
    auto parameter = [target](GLenum name) {
        GLint value = 0;
        glGetTexParameteriv(target, name, &value);
        return value;
    };
    texture.internalFormat = static_cast<GLenum>(level(0, GL_TEXTURE_INTERNAL_FORMAT));
    texture.width = extentOf(level(0, GL_TEXTURE_WIDTH), picture.width);
    texture.height = extentOf(level(0, GL_TEXTURE_HEIGHT), picture.height);
    texture.depth = level(0, GL_TEXTURE_DEPTH);
    // Counts levels until one reports a width of 0, never more than maxMipLevels.
    int levels = 0;
    while (levels < maxMipLevels && level(levels, GL_TEXTURE_WIDTH) > 0)
        ++levels;
    const int widest = std::max({texture.width.texels, texture.height.texels, texture.depth});
    // A complete chain is stored as 0: a 256 x 128 texture with 9 levels matches fullMipChain(256)
    // and records 0, while one with a single level records 1.
    texture.levels = levels == fullMipChain(widest) ? 0 : levels;
    texture.baseLevel = parameter(GL_TEXTURE_BASE_LEVEL);
    texture.maxLevel = parameter(GL_TEXTURE_MAX_LEVEL);
    texture.minFilter = parameter(GL_TEXTURE_MIN_FILTER);
    texture.magFilter = parameter(GL_TEXTURE_MAG_FILTER);
    texture.wrapS = parameter(GL_TEXTURE_WRAP_S);
    texture.wrapT = parameter(GL_TEXTURE_WRAP_T);
    texture.wrapR = parameter(GL_TEXTURE_WRAP_R);
    texture.compareMode = parameter(GL_TEXTURE_COMPARE_MODE);
    texture.compareFunc = parameter(GL_TEXTURE_COMPARE_FUNC);
    const GLenum swizzles[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        texture.swizzle[i] = parameter(swizzles[i]);
}

// Every texture the current program's samplers read, one per unit and
// target, and the unit each sampler reads.
void readSampledTextures(GLuint program, PictureSize picture, std::vector<SampledTexture>& textures,
                         std::vector<SamplerBinding>& samplers)
{
    // The active unit is saved because the loop switches units to read bindings; it is restored
    // after the loop.
    const GLint activeUnit = integer(GL_ACTIVE_TEXTURE);
    GLint uniformCount = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint index = 0; index < uniformCount; ++index) {
        char name[256];
        GLint arraySize = 0;
        GLenum type = GL_NONE;
        glGetActiveUniform(program, static_cast<GLuint>(index), sizeof name, nullptr, &arraySize, &type, name);
        const SamplerTarget sampler = samplerTarget(type);
        if (sampler.target == GL_NONE)
            continue;
        std::string base = name;
        // GL names an array uniform "name[0]"; the suffix is stripped so that elements are named
        // base[0], base[1] ... and a one-element array is listed by its bare name.
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
            base.resize(base.size() - 3);
        for (GLint element = 0; element < arraySize; ++element) {
            const std::string uniform = arraySize > 1 ? base + "[" + std::to_string(element) + "]" : base;
            GLint unit = 0;
            // The sampler's value is the texture unit it reads.
            glGetUniformiv(program, glGetUniformLocation(program, uniform.c_str()), &unit);
            samplers.push_back({uniform, unit});
            // One texture entry per unit and target: two samplers reading the same unit and target
            // share it, while a 2D and a cube sampler on one unit give two entries.
            const bool known = std::any_of(textures.begin(), textures.end(), [&](const SampledTexture& t) {
                return t.unit == unit && t.target == sampler.target;
            });
            if (known)
                continue;
            SampledTexture texture;
            texture.unit = unit;
            texture.target = sampler.target;
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            // With nothing bound, the entry keeps its default description and `bound` is false.
            texture.bound = integer(sampler.binding) != 0;
            if (texture.bound)
                describeBoundTexture(texture, picture);
            textures.push_back(texture);
        }
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));
    // Both lists are sorted so that keys do not depend on the order GL enumerates uniforms:
    // textures by unit then target, samplers by name.
    std::sort(textures.begin(), textures.end(), [](const SampledTexture& a, const SampledTexture& b) {
        return a.unit != b.unit ? a.unit < b.unit : a.target < b.target;
    });
    std::sort(samplers.begin(), samplers.end(),
              [](const SamplerBinding& a, const SamplerBinding& b) { return a.uniform < b.uniform; });
}

// The internal format of what is attached at `attachment` of the bound draw framebuffer.
GLenum attachmentFormat(GLenum attachment)
{
    auto query = [attachment](GLenum name) {
        GLint value = 0;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, name, &value);
        return value;
    };
    const GLint type = query(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
    const auto name = static_cast<GLuint>(query(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
    GLint format = GL_NONE;
    // The attached object is bound briefly to read its format and the previous binding is put
    // back; an empty attachment, neither renderbuffer nor texture, gives GL_NONE.
    if (type == GL_RENDERBUFFER) {
        const GLint previous = integer(GL_RENDERBUFFER_BINDING);
        glBindRenderbuffer(GL_RENDERBUFFER, name);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    } else if (type == GL_TEXTURE) {
        const GLint face = query(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE);
        const GLenum target = face ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        const GLint previous = integer(face ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D);
        glBindTexture(target, name);
        // For a cube face the face enum is the level-parameter target; any other texture
        // attachment is read as GL_TEXTURE_2D.
        glGetTexLevelParameteriv(face ? static_cast<GLenum>(face) : GL_TEXTURE_2D,
                                 query(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL), GL_TEXTURE_INTERNAL_FORMAT, &format);
        glBindTexture(target, static_cast<GLuint>(previous));
    }
    return static_cast<GLenum>(format);
}

TargetFormats readTargetFormats()
{
    TargetFormats target;
    // For the default framebuffer only its first draw buffer is recorded; no attachment formats
    // are read.
    target.window = integer(GL_DRAW_FRAMEBUFFER_BINDING) == 0;
    if (target.window) {
        target.windowDrawBuffer = static_cast<GLenum>(integer(GL_DRAW_BUFFER0));
        return target;
    }
    const GLint drawBuffers = integer(GL_MAX_DRAW_BUFFERS);
    for (GLint i = 0; i < drawBuffers; ++i) {
        const auto attachment = static_cast<GLenum>(integer(GL_DRAW_BUFFER0 + static_cast<GLenum>(i)));
        target.colour.push_back(attachment == GL_NONE ? GL_NONE : attachmentFormat(attachment));
    }
    // Only trailing GL_NONE entries are dropped, so {RGBA8, NONE, RGBA16F, NONE} becomes three
    // entries, keeping the gap that fixes which output goes where.
    while (!target.colour.empty() && target.colour.back() == GL_NONE)
        target.colour.pop_back();
    target.depth = attachmentFormat(GL_DEPTH_ATTACHMENT);
    GLint depthName = 0;
    GLint stencilName = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depthName);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencilName);
    // True when the same object is attached for depth and stencil, as with a packed depth-stencil
    // format.
    target.depthStencilShared = depthName != 0 && depthName == stencilName;
    return target;
}

bool capturingFeedback()
{
    GLboolean active = GL_FALSE;
    GLboolean paused = GL_FALSE;
    glGetBooleanv(GL_TRANSFORM_FEEDBACK_ACTIVE, &active);
    glGetBooleanv(GL_TRANSFORM_FEEDBACK_PAUSED, &paused);
    // Paused capture counts as not capturing.
    return active && !paused;
}

} // namespace

FixedState currentFixedState()
{
    FixedState s;
    s.blend = enabled(GL_BLEND);
    s.blendSrcRgb = integer(GL_BLEND_SRC_RGB);
    s.blendDstRgb = integer(GL_BLEND_DST_RGB);
    s.blendSrcAlpha = integer(GL_BLEND_SRC_ALPHA);
    s.blendDstAlpha = integer(GL_BLEND_DST_ALPHA);
    s.blendEquationRgb = integer(GL_BLEND_EQUATION_RGB);
    s.blendEquationAlpha = integer(GL_BLEND_EQUATION_ALPHA);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // The mask is packed as red 1, green 2, blue 4, alpha 8; writing RGB but not alpha gives 7.
    s.colourMask = (mask[0] ? 1u : 0u) | (mask[1] ? 2u : 0u) | (mask[2] ? 4u : 0u) | (mask[3] ? 8u : 0u);
    s.depthTest = enabled(GL_DEPTH_TEST);
    s.depthFunc = integer(GL_DEPTH_FUNC);
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    s.depthMask = depthMask == GL_TRUE;
    s.cull = enabled(GL_CULL_FACE);
    s.cullFace = integer(GL_CULL_FACE_MODE);
    s.frontFace = integer(GL_FRONT_FACE);
    s.polygonOffsetFill = enabled(GL_POLYGON_OFFSET_FILL);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &s.polygonOffsetFactor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &s.polygonOffsetUnits);
    s.programPointSize = enabled(GL_PROGRAM_POINT_SIZE);
    s.pointSpriteOrigin = integer(GL_POINT_SPRITE_COORD_ORIGIN);
    s.rasterizerDiscard = enabled(GL_RASTERIZER_DISCARD);
    s.depthClamp = enabled(GL_DEPTH_CLAMP);
    s.stencilTest = enabled(GL_STENCIL_TEST);
    s.alphaToCoverage = enabled(GL_SAMPLE_ALPHA_TO_COVERAGE);
    s.multisample = enabled(GL_MULTISAMPLE);
    s.framebufferSrgb = enabled(GL_FRAMEBUFFER_SRGB);
    // Bit i is set when clip distance i is enabled, for the first 8 distances.
    for (unsigned i = 0; i < 8; ++i)
        if (enabled(GL_CLIP_DISTANCE0 + i))
            s.clipDistances |= 1u << i;
    return s;
}


void applyFixedState(const FixedState& s)
{
    // Every field is set on every call, in the layout currentFixedState reads, so the GL state
    // afterwards matches `s` whatever it was before.
    auto set = [](GLenum capability, bool on) { on ? glEnable(capability) : glDisable(capability); };
    set(GL_BLEND, s.blend);
    glBlendFuncSeparate(static_cast<GLenum>(s.blendSrcRgb), static_cast<GLenum>(s.blendDstRgb),
                        static_cast<GLenum>(s.blendSrcAlpha), static_cast<GLenum>(s.blendDstAlpha));
    glBlendEquationSeparate(static_cast<GLenum>(s.blendEquationRgb), static_cast<GLenum>(s.blendEquationAlpha));
    // Unpacks the red 1, green 2, blue 4, alpha 8 bits packed by currentFixedState.
    glColorMask(s.colourMask & 1u, (s.colourMask >> 1) & 1u, (s.colourMask >> 2) & 1u, (s.colourMask >> 3) & 1u);
    set(GL_DEPTH_TEST, s.depthTest);
    glDepthFunc(static_cast<GLenum>(s.depthFunc));
    glDepthMask(s.depthMask ? GL_TRUE : GL_FALSE);
    set(GL_CULL_FACE, s.cull);
    glCullFace(static_cast<GLenum>(s.cullFace));
    glFrontFace(static_cast<GLenum>(s.frontFace));
    set(GL_POLYGON_OFFSET_FILL, s.polygonOffsetFill);
    glPolygonOffset(s.polygonOffsetFactor, s.polygonOffsetUnits);
    set(GL_PROGRAM_POINT_SIZE, s.programPointSize);
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, s.pointSpriteOrigin);
    set(GL_RASTERIZER_DISCARD, s.rasterizerDiscard);
    set(GL_DEPTH_CLAMP, s.depthClamp);
    set(GL_STENCIL_TEST, s.stencilTest);
    set(GL_SAMPLE_ALPHA_TO_COVERAGE, s.alphaToCoverage);
    set(GL_MULTISAMPLE, s.multisample);
    set(GL_FRAMEBUFFER_SRGB, s.framebufferSrgb);
    for (unsigned i = 0; i < 8; ++i)
        set(GL_CLIP_DISTANCE0 + i, (s.clipDistances >> i) & 1u);
}

// Counts the levels from `widest` down to 1 by halving and rounding down: 256 gives 9, 5 gives 3
// (5, 2, 1), and 1 or less gives 1.
int fullMipChain(int widest)
{
    int levels = 1;
    while (widest > 1) {
        widest /= 2;
        ++levels;
    }
    return levels;
}

PipelineKey PipelineKey::resolvedAt(PictureSize picture) const
{
    // Works on a copy; every texture extent becomes a plain texel count at `picture` with its
    // divisor cleared, so keys captured at different picture sizes can be compared.
    PipelineKey key = *this;
    for (SampledTexture& texture : key.textures) {
        texture.width = {texture.width.resolve(picture.width), 0};
        texture.height = {texture.height.resolve(picture.height), 0};
    }
    return key;
}

std::string PipelineKey::toText() const
{
    FieldWriter out;
    // An empty program is written "-" because an empty word would leave no field between the
    // spaces; fromText maps "-" back to empty.
    out.word("program").word(program.empty() ? "-" : escaped(program));
    out.word("draw").numbers(mode, indexed, instanced, capturing);
    writeInputs(out, inputs);
    writeTextures(out, textures);
    writeSamplers(out, samplers);
    writeTarget(out, target);
    writeState(out, state);
    return out.text();
}

// The fields must come in the order toText writes them; on any failure the first error goes to
// `error` and no key is returned.
std::optional<PipelineKey> PipelineKey::fromText(const std::string& line, std::string& error)
{
    PipelineKey key;
    FieldReader in(line);
    in.expect("program");
    const std::string program = in.word();
    // A program whose identity is exactly "-" also reads back as empty.
    key.program = program == "-" ? "" : unescaped(program);
    in.expect("draw");
    in.numbers(key.mode, key.indexed, key.instanced, key.capturing);
    readInputs(in, key.inputs);
    readTextures(in, key.textures);
    readSamplers(in, key.samplers);
    readTarget(in, key.target);
    readState(in, key.state);
    in.finish();
    if (!in.ok) {
        error = in.error;
        return std::nullopt;
    }
    return key;
}

PipelineKey capturePipelineKey(const DrawCall& call, bool indexed, PictureSize picture)
{
    PipelineKey key;
    // The identity is filled in only when the engine's current Program is the one GL has bound;
    // otherwise the key's program stays empty.
    const auto current = static_cast<GLuint>(integer(GL_CURRENT_PROGRAM));
    const std::shared_ptr<Program>& program = Program::getCurrent();
    if (program && program->id == current)
        key.program = Program::identity(program->source);
    key.mode = call.mode;
    key.indexed = indexed;
    key.instanced = call.instanceCount > 1;
    key.capturing = capturingFeedback();
    key.inputs = readVertexInputs();
    // With no program bound there are no samplers to read, so textures and samplers stay empty.
    if (current != 0)
        readSampledTextures(current, picture, key.textures, key.samplers);
    key.target = readTargetFormats();
    key.state = currentFixedState();
    if (!key.state.polygonOffsetFill) {
        // Offsets reach the driver only while offsetting is on; the values a
        // scene left behind would otherwise make keys depend on the order
        // scenes ran in.
        key.state.polygonOffsetFactor = 0.0f;
        key.state.polygonOffsetUnits = 0.0f;
    }
    return key;
}

} // namespace nolvar
