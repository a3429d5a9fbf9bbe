// What a driver builds a draw's machine code for, read from the GL state at
// the moment of the draw: the program, the vertex layout, the kind of every
// texture its samplers read (target, format, size class, mip levels,
// filtering), the formats of the targets it writes and the fixed-function
// state (blend, depth, cull, points, transform feedback). Software and
// hardware drivers alike compile a shader variant per such combination at
// its first draw; the show records the combinations it meets
// (`prolusa-capture --record-pipelines`) so that loading can draw each one
// once ahead (PipelineWarmup.h) instead of stalling the show at a cut.
//
// A key is one line of text, stable across runs and machines: programs are
// named by their source (Program::identity), texture sizes that follow the
// picture's size by their fraction of it, so that a key recorded at one
// picture size is replayed at any other.
#pragma once

#include <GL/glew.h>

#include <optional>
#include <string>
#include <vector>

namespace nolvar {

struct DrawCall;

// One attribute array the vertex array feeds, as glVertexAttribPointer set it.
struct VertexInput {
    GLuint location = 0;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    bool normalized = false;
    bool integer = false;
    GLsizei stride = 0;  // bytes
    GLintptr offset = 0; // bytes into its buffer
    GLuint divisor = 0;  // 0: per vertex
    int buffer = 0;      // which of the draw's buffers it reads, numbered in location order: drivers
                         // fetch attributes that share a buffer and stride as one interleaved stream
};

// A texture dimension: a fixed count of texels, or the picture's size
// divided by a power of two (rounded down).
struct TexelExtent {
    int texels = 1;     // the size where it was recorded
    int pictureDivisor = 0; // 1, 2, 4...: follows the picture; 0: fixed
    int resolve(int pictureSize) const { return pictureDivisor ? pictureSize / pictureDivisor : texels; }
};

// What a sampler uniform reads: the texture bound on its unit and how it is sampled.
struct SampledTexture {
    GLint unit = 0;
    GLenum target = GL_TEXTURE_2D;
    bool bound = false; // false: no texture on that unit and target
    GLenum internalFormat = GL_RGBA8;
    TexelExtent width, height;
    int depth = 1;      // texels (3D textures)
    int levels = 0;     // mip levels allocated from level 0; 0: the whole chain down to 1x1
    GLint baseLevel = 0, maxLevel = 1000;
    GLint minFilter = GL_NEAREST_MIPMAP_LINEAR, magFilter = GL_LINEAR;
    GLint wrapS = GL_REPEAT, wrapT = GL_REPEAT, wrapR = GL_REPEAT;
    GLint compareMode = GL_NONE, compareFunc = GL_LEQUAL;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// A sampler uniform and the texture unit it read from (which textures a
// variant is compiled for depends on it).
struct SamplerBinding {
    std::string uniform; // its name, with [i] for an element of an array
    GLint unit = 0;
};

// The formats a draw writes: the window's own buffers, or the attachments
// of a framebuffer object in draw-buffer order.
struct TargetFormats {
    bool window = true;
    GLenum windowDrawBuffer = GL_BACK;
    std::vector<GLenum> colour;     // internal format per draw buffer; GL_NONE where none writes
    GLenum depth = GL_NONE;         // internal format of the depth attachment
    bool depthStencilShared = false; // one attachment for depth and stencil
};

// Fixed-function state that shapes the compiled code.
struct FixedState {
    bool blend = false;
    GLint blendSrcRgb = GL_ONE, blendDstRgb = GL_ZERO, blendSrcAlpha = GL_ONE, blendDstAlpha = GL_ZERO;
    GLint blendEquationRgb = GL_FUNC_ADD, blendEquationAlpha = GL_FUNC_ADD;
    unsigned colourMask = 0xF; // bit per channel, red first
    bool depthTest = false;
    GLint depthFunc = GL_LESS;
    bool depthMask = true;
    bool cull = false;
    GLint cullFace = GL_BACK, frontFace = GL_CCW;
    bool polygonOffsetFill = false;
    float polygonOffsetFactor = 0.0f, polygonOffsetUnits = 0.0f; // compiled into triangle setup; 0 in keys
                                                                 // while offsetting is off
    bool programPointSize = false;
    GLint pointSpriteOrigin = GL_UPPER_LEFT;
    bool rasterizerDiscard = false;
    bool depthClamp = false;
    bool stencilTest = false;
    bool alphaToCoverage = false;
    bool multisample = true;
    bool framebufferSrgb = false;
    unsigned clipDistances = 0; // bit per enabled clip distance
};

// The size of the picture the show draws, which texture sizes are measured against.
struct PictureSize {
    int width = 0;  // pixels
    int height = 0; // pixels
};

struct PipelineKey {
    std::string program; // Program::identity of the program drawn with; empty: one built by hand
    GLenum mode = GL_TRIANGLES;
    bool indexed = false;
    bool instanced = false;
    bool capturing = false; // transform feedback active and not paused
    std::vector<VertexInput> inputs;
    std::vector<SampledTexture> textures;
    std::vector<SamplerBinding> samplers;
    TargetFormats target;
    FixedState state;

    // The key with every texture size that follows the picture given in
    // texels for a picture of `picture`'s size.
    PipelineKey resolvedAt(PictureSize picture) const;

    std::string toText() const;
    // The key of a line `toText` wrote, or nothing (with `error` set) for a
    // line it did not write.
    static std::optional<PipelineKey> fromText(const std::string& line, std::string& error);
};

// The fixed-function state GL has now, and setting it.
FixedState currentFixedState();
void applyFixedState(const FixedState& state);

// Mip levels of a full chain from `widest` texels down to 1.
int fullMipChain(int widest);

// Reads the key of the draw about to be made with `call` from the GL state.
PipelineKey capturePipelineKey(const DrawCall& call, bool indexed, PictureSize picture);

} // namespace nolvar
