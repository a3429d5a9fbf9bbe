// Full-screen passes and their chains: one screen-covering triangle per pass,
// inputs bound by name, the blur and bloom chains at half and quarter size.
#include "post/PostProcess.h"

#include "engine/gpu/Buffer.h"
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Geometry.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Shader.h"
#include "engine/gpu/ShaderInterface.h"
#include "engine/gpu/Texture.h"
#include "show/ShaderFolder.h"

namespace {

using nolvar::Texture;
using TexturePtr = std::shared_ptr<Texture>;

// One triangle that covers the viewport: clip-space position (4 floats) and
// a second attribute (2 floats) that reaches 0.5 at the far edges.
std::shared_ptr<nolvar::Geometry>& fullScreenTriangle()
{
    static std::shared_ptr<nolvar::Geometry> triangle;
    return triangle;
}

void makeFullScreenTriangle()
{
    const float vertices[3 * 6] = {
        -1, -1, 0, 1, 0, 0, //
        3, -1, 0, 1, 1, 0,  //
        -1, 3, 0, 1, 0, 1,  //
    };
    auto buffer = nolvar::makeVertexBuffer(vertices, sizeof(vertices), GL_STATIC_DRAW);
    auto triangle = std::make_shared<nolvar::Geometry>();
    const GLsizei stride = 6 * sizeof(float);
    triangle->setVertices({nolvar::AttribPosition, 4, GL_FLOAT, false, stride, 0, 0}, 3, true, buffer);
    triangle->setAttribute({nolvar::AttribTexCoord, 2, GL_FLOAT, false, stride, 4 * sizeof(float), 0}, buffer);
    fullScreenTriangle() = triangle;
}

// Stands in for a pass whose program did not build: copies the pass's first
// input (in name order) to its output, so a broken shader leaves the picture
// as it was instead of drawing with an unusable program. Built from source
// held here, so that it works whatever happened to the files under data/.
std::shared_ptr<nolvar::Program> carryThroughProgram()
{
    static std::shared_ptr<nolvar::Program> program = [] {
        auto vertex = std::make_shared<nolvar::Shader>();
        vertex->compile("#version 330 core\n"
                        "layout(location = 0) in vec4 position;\n"
                        "out vec2 uv;\n"
                        "void main() { uv = position.xy * 0.5 + 0.5; gl_Position = position; }\n",
                        GL_VERTEX_SHADER, "carry-through vertex stage");
        auto fragment = std::make_shared<nolvar::Shader>();
        fragment->compile("#version 330 core\n"
                          "uniform sampler2D source;\n"
                          "in vec2 uv;\n"
                          "out vec4 colour;\n"
                          "void main() { colour = texture(source, uv); }\n",
                          GL_FRAGMENT_SHADER, "carry-through fragment stage");
        auto built = std::make_shared<nolvar::Program>();
        built->label = "carry-through";
        built->attach(vertex);
        built->attach(fragment);
        built->link();
        return built;
    }();
    return program;
}

void carryThrough(Pass& pass)
{
    std::shared_ptr<nolvar::Program> program = carryThroughProgram();
    program->bind();
    if (pass.textures.empty() || !pass.textures.begin()->second)
        return;
    Texture::setActiveUnit(GL_TEXTURE0);
    pass.textures.begin()->second->bind();
    program->setUniform("source", 0);
}

void bindTargets(Pass& pass)
{
    pass.target->bind(GL_FRAMEBUFFER);
    GLenum drawBuffers[8];
    GLsizei count = 0;
    for (auto& [index, texture] : pass.outputs) {
        pass.target->attachTexture(GL_COLOR_ATTACHMENT0 + index, texture, GL_TEXTURE_2D, 0);
        if (count < 8) {
            drawBuffers[count] = GL_COLOR_ATTACHMENT0 + count;
            ++count;
        }
    }
    glDrawBuffers(count, drawBuffers);
}

void bindTextures(Pass& pass, nolvar::Program& program)
{
    int unit = 0;
    for (auto& [name, texture] : pass.textures) {
        Texture::setActiveUnit(GL_TEXTURE0 + unit);
        if (texture)
            texture->bind();
        program.setUniform(name.c_str(), unit);
        ++unit;
    }
}

template <typename T>
void sendVectors(const std::map<std::string, UniformVector<T>>& vectors, nolvar::Program& program)
{
    for (auto& [name, vector] : vectors)
        if (vector.components >= 2 && vector.components <= 4)
            program.setUniformArray(name.c_str(), vector.components,
                std::span<const T>(vector.data, static_cast<size_t>(vector.components) * vector.count));
}

// Columns and rows of each matrix kind, in the order of UniformMatrix::Kind.
struct MatrixShape {
    int columns;
    int rows;
};
constexpr MatrixShape matrixShapes[] = {{2, 2}, {3, 3}, {4, 4}, {2, 3}, {3, 2}, {2, 4}, {4, 2}, {3, 4}, {4, 3}};

void sendMatrices(const std::map<std::string, UniformMatrix>& matrices, nolvar::Program& program)
{
    for (auto& [name, matrix] : matrices) {
        const MatrixShape shape = matrixShapes[matrix.kind];
        const size_t floats = static_cast<size_t>(shape.columns) * shape.rows * matrix.count;
        program.setUniformMatrices(name.c_str(), shape.columns, shape.rows, std::span<const float>(matrix.data, floats));
    }
}

void sendUniforms(Pass& pass, nolvar::Program& program)
{
    for (auto& [name, value] : pass.ints)
        program.setUniform(name.c_str(), value);
    for (auto& [name, value] : pass.floats)
        program.setUniform(name.c_str(), value);
    for (auto& [name, value] : pass.vec2s)
        program.setUniform(name.c_str(), glm::vec2(value[0], value[1]));
    for (auto& [name, value] : pass.vec3s)
        program.setUniform(name.c_str(), glm::vec3(value[0], value[1], value[2]));
    for (auto& [name, value] : pass.vec4s)
        program.setUniform(name.c_str(), glm::vec4(value[0], value[1], value[2], value[3]));
    sendVectors(pass.intVectors, program);
    sendVectors(pass.floatVectors, program);
    sendMatrices(pass.matrices, program);
}

// The chains' own programs: the post layer sits below the resource tables,
// so it builds them from the shader folder itself.
std::shared_ptr<nolvar::Program> makeQuadProgram(const char* fragment)
{
    return nolvar::Program::build({shaderFile("quad_vert"), shaderFile(fragment)});
}

// Shared by every blur chain: half- and quarter-size work textures.
struct BlurResources {
    TexturePtr level0; // viewport / 2
    TexturePtr level1; // viewport / 4
    int width2 = 0;    // pixels
    int height2 = 0;   // pixels
    int width4 = 0;    // pixels
    int height4 = 0;   // pixels
    std::shared_ptr<nolvar::Program> copy = makeQuadProgram("copy_frag");
    std::shared_ptr<nolvar::Program> blur = makeQuadProgram("blur_frag");

    explicit BlurResources(const Viewport& viewport)
    {
        width2 = viewport.width / 2;
        height2 = viewport.height / 2;
        width4 = width2 / 2;
        height4 = height2 / 2;
        level0 = nolvar::createRenderTexture(width2, height2, {.internalFormat = GL_RGBA8});
        level1 = nolvar::createRenderTexture(width4, height4, {.internalFormat = GL_RGBA8});
    }
};

// Shared by every bloom chain: the bright parts at full and quarter size.
struct BloomResources {
    TexturePtr bright;
    TexturePtr brightBlur;
    std::shared_ptr<nolvar::Program> brightLum = makeQuadProgram("bright-lum_frag");
    std::shared_ptr<nolvar::Program> brightMap = makeQuadProgram("bright-map_frag");
    std::shared_ptr<nolvar::Program> combine = makeQuadProgram("combine_frag");

    explicit BloomResources(const Viewport& viewport)
    {
        const nolvar::RenderTextureLayout rgb8{.internalFormat = GL_RGB8, .format = GL_RGB};
        bright = nolvar::createRenderTexture(viewport.width, viewport.height, rgb8);
        brightBlur = nolvar::createRenderTexture(viewport.width / 4, viewport.height / 4, rgb8);
    }
};

// Made for the viewport of the first chain that needs them: the show has one
// picture size.
BlurResources& blurResources(const Viewport& viewport)
{
    static BlurResources resources(viewport);
    return resources;
}

BloomResources& bloomResources(const Viewport& viewport)
{
    static BloomResources resources(viewport);
    return resources;
}

// A pass into `output` through the scratch framebuffer, with a viewport of
// `width` x `height` pixels: the output's size, so the pass draws every texel
// and clears nothing first.
Pass scratchPass(const std::shared_ptr<nolvar::Program>& program, const TexturePtr& input, const TexturePtr& output,
    int width, int height)
{
    Pass pass;
    pass.program = program;
    pass.clearMask = 0;
    pass.textures["colorSampler"] = input;
    pass.target = nolvar::FrameBuffer::scratch();
    pass.outputs[0] = output;
    pass.useViewport = true;
    pass.viewport = {0, 0, width, height};
    return pass;
}

} // namespace

void PostProcess::addBlur(int iterations, const TexturePtr& input, const TexturePtr& output)
{
    BlurResources& blur = blurResources(viewport);
    addPass(scratchPass(blur.copy, input, blur.level0, blur.width2, blur.height2));
    addPass(scratchPass(blur.copy, blur.level0, output, blur.width4, blur.height4));
    for (int i = 0; i < iterations; ++i) {
        Pass horizontal = scratchPass(blur.blur, output, blur.level1, blur.width4, blur.height4);
        horizontal.vec2s["scale"] = {1.0f / blur.width4, 0.0f};
        addPass(horizontal);
        Pass vertical = scratchPass(blur.blur, blur.level1, output, blur.width4, blur.height4);
        vertical.vec2s["scale"] = {0.0f, 1.0f / blur.height4};
        addPass(vertical);
    }
}

void PostProcess::addBloom(bool useLuminance, float strength, const TexturePtr& input, const TexturePtr& output)
{
    BloomResources& bloom = bloomResources(viewport);
    Pass bright = scratchPass(useLuminance ? bloom.brightLum : bloom.brightMap, input, bloom.bright, 0, 0);
    bright.useViewport = false; // draws with the viewport current when it runs,
    bright.clearMask = GL_COLOR_BUFFER_BIT; // which need not cover the whole output
    addPass(bright);
    addBlur(2, bloom.bright, bloom.brightBlur);
    Pass combine = scratchPass(bloom.combine, nullptr, output, viewport.width, viewport.height);
    combine.textures.clear();
    combine.textures["colorSampler_0"] = input;
    combine.textures["colorSampler_1"] = bloom.brightBlur;
    combine.floats["strength"] = strength;
    addPass(combine);
}

PostProcess::PostProcess(const Viewport& viewport) : viewport(viewport)
{
    if (!fullScreenTriangle())
        makeFullScreenTriangle();
}

Pass* PostProcess::getPass(size_t index)
{
    return index < passes.size() ? &passes[index] : nullptr;
}

void PostProcess::run()
{
    for (Pass& pass : passes)
        runPass(pass);
}

void PostProcess::runInto(const std::shared_ptr<nolvar::Texture>& output)
{
    if (passes.empty())
        return;
    passes.back().outputs[0] = output;
    run();
    nolvar::Program::unbind();
}

// A pass without a program draws with program 0 and sends no uniforms; one
// whose program did not build copies its first input to its output.
void PostProcess::runPass(Pass& pass)
{
    if (pass.useViewport)
        glViewport(pass.viewport.x, pass.viewport.y, pass.viewport.width, pass.viewport.height);
    if (pass.target)
        bindTargets(pass);
    if (pass.program && !pass.program->linked) {
        carryThrough(pass);
    } else if (pass.program) {
        pass.program->bind();
        bindTextures(pass, *pass.program);
        sendUniforms(pass, *pass.program);
    } else {
        nolvar::Program::forceUnbind();
    }
    glClear(pass.clearMask);
    fullScreenTriangle()->draw();
    if (pass.target)
        pass.target->unbind(GL_FRAMEBUFFER);
}
