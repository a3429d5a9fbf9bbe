// The CPU box particle system and the transform-feedback humanoid system:
// spawning and seeding, the per-frame updates and the sprite draw they share.
#include "scenes/ParticleSystem.h"

#include "engine/gpu/Buffer.h"
#include "engine/gpu/FeedbackObject.h"
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Effect.h"
#include "engine/scene/Scene.h"
#include "scenes/Random.h"
#include "show/ShowState.h"
#include "timeline/DemoResources.h"

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <utility>

namespace {

const char* const colorSampler = "colorSampler";

// A float attribute, never normalised, read `offset` bytes into each vertex of `stride` bytes.
nolvar::VertexAttribute floatAttribute(GLuint location, GLint size, GLsizei stride, int offset)
{
    return nolvar::VertexAttribute{location, size, GL_FLOAT, false, stride, offset, 0};
}

// A point mesh over `buffer`: attributes 0-3 of the particle vertex, and 4
// (the initial position) when the stride holds it.
std::shared_ptr<nolvar::Mesh> makePointMesh(const std::shared_ptr<nolvar::VertexBuffer>& buffer, GLsizei stride,
                                            int count)
{
    using namespace particleVertex;
    auto mesh = std::make_shared<nolvar::Mesh>();
    // Attribute 0 carries the positions and sets the vertex count to `count`.
    mesh->setPositions(buffer, stride, positionOffset, count, 0);
    mesh->setAttribute(buffer, floatAttribute(1, 4, stride, colorOffset));
    mesh->setAttribute(buffer, floatAttribute(2, 3, stride, velocityOffset));
    mesh->setAttribute(buffer, floatAttribute(3, 1, stride, lifeOffset));
    // Only the full stride has room for the initial position, so the box system's short-stride
    // buffer gets no attribute 4.
    if (stride >= fullStride)
        mesh->setAttribute(buffer, floatAttribute(4, 4, stride, initialPositionOffset));
    // Each vertex is drawn as one point, and each point becomes one sprite.
    mesh->geometry->drawCall.mode = GL_POINTS;
    return mesh;
}

// The sprite effect over the "psystem" program: depth tested without depth
// writes, alpha blended with the given alpha factors, the texture as
// "colorSampler". Empty, with one line on standard error naming `owner`,
// when the texture or a linked program is missing.
std::shared_ptr<nolvar::Effect> makeSpriteEffect(const char* owner, const std::shared_ptr<nolvar::Texture>& texture,
                                                 GLenum alphaSource, GLenum alphaDestination)
{
    std::shared_ptr<nolvar::Program> program = ShowState::instance->resources->getProgram("psystem");
    // The texture is checked first, so when both the texture and the program are missing, only the
    // texture is named.
    const char* missing = !texture                      ? "the \"particle\" texture"
                          : !program || !program->linked ? "a linked \"psystem\" program"
                                                         : nullptr;
    if (missing) {
        std::cerr << owner << "::init: without " << missing << " the particles are not drawn" << std::endl;
        // Both render methods test for a null effect and then draw nothing.
        return nullptr;
    }
    auto effect = std::make_shared<nolvar::Effect>(program);
    effect->state.depthTest = true;
    // Sprites are hidden by nearer geometry but never hide one another, so their draw order does
    // not matter for depth.
    effect->state.depthMask = false;
    effect->state.blendOver();
    effect->state.programPointSize = true; // the geometry stage sizes each sprite
    // These come after `blendOver`, so these two alpha factors replace whatever it set for alpha.
    effect->state.blendSrcAlpha = alphaSource;
    effect->state.blendDstAlpha = alphaDestination;
    effect->setTexture(colorSampler, texture);
    return effect;
}

// Binds `target` and `effect` and sets what every sprite draw needs: the
// camera's matrices, "size" and the viewport height in pixels (from GL's
// viewport), which turns the world-space size into a point size.
void beginSprites(nolvar::Effect& effect, const nolvar::Camera& camera, float size,
                  const std::shared_ptr<nolvar::FrameBuffer>& target)
{
    // The viewport is read before the target is bound, so the height is that of the viewport in
    // effect when the draw begins.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    target->bind();
    effect.bind();
    nolvar::Program& program = *effect.program;
    // Particle positions are taken as world coordinates, so the view matrix alone serves as the
    // world-view matrix.
    program.setUniform("worldViewMatrix", camera.viewMatrix);
    program.setUniform("projMatrix", camera.projMatrix);
    program.setUniform("size", size);
    program.setUniform("viewportHeight", static_cast<float>(viewport[3]));
}

// Undoes `beginSprites` in reverse order.
void endSprites(nolvar::Effect& effect, const std::shared_ptr<nolvar::FrameBuffer>& target)
{
    effect.unbind();
    target->unbind();
}

} // namespace

// --- ParticleSystem ---------------------------------------------------------

ParticleSystem::ParticleSystem(const glm::vec3& boundsMin, const glm::vec3& boundsMax)
    : boundsMin(boundsMin), boundsMax(boundsMax)
{
}

void ParticleSystem::spawn(Particle& particle)
{
    // The draws from the generator come in the order z, y, x for position and then again for
    // acceleration; reordering them changes every particle the seed produces. Each respawn starts
    // at rest.
    particle.position.z = DemoRandom::uniform(boundsMin.z, boundsMax.z);
    particle.position.y = DemoRandom::uniform(boundsMin.y, boundsMax.y);
    particle.position.x = DemoRandom::uniform(boundsMin.x, boundsMax.x);
    particle.velocity = glm::vec3(0.0f);
    particle.acceleration.z = DemoRandom::signedUnit();
    particle.acceleration.y = DemoRandom::signedUnit();
    particle.acceleration.x = DemoRandom::signedUnit();
}

bool ParticleSystem::insideBox(const glm::vec3& position) const
{
    // Each axis term is positive inside that axis's range, zero on its faces and negative beyond
    // them, and the test compares only their sum. For example, with a box of -1..1 on every axis
    // and position (2, 0, 0), the sum is -3 + 1 + 1 = -1, so the particle respawns.
    const glm::vec3 products = (boundsMax - position) * (position - boundsMin);
    return products.x + products.y + products.z >= 0.0f;
}

bool ParticleSystem::init()
{
    // `assign` discards any earlier records, so a second `init` starts the whole cloud afresh.
    particleRecords.assign(count, Particle{});
    for (Particle& particle : particleRecords)
        spawn(particle);
    // The buffer is created without data; `update` fills all `count` vertices before the first
    // draw.
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(count) * particleVertex::shortStride;
    mesh = makePointMesh(nolvar::makeVertexBuffer(nullptr, bytes, GL_STREAM_DRAW), particleVertex::shortStride,
                         static_cast<int>(count));
    texture = ShowState::instance->resources->getTexture("particle");
    // Without a texture or a linked program the effect is null; `init` still reports success and
    // the particles are only not drawn.
    effect = makeSpriteEffect("ParticleSystem", texture, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
}

void ParticleSystem::update(float dt)
{
    for (Particle& particle : particleRecords) {
        // Velocity is updated first and position then uses the new velocity. For example, with dt
        // 0.5, acceleration 1 and velocity 0: velocity becomes 0.5 and position moves 0.25.
        particle.velocity += dt * particle.acceleration;
        particle.position += dt * particle.velocity;
        // A particle that leaves the box is reborn somewhere inside it at rest, so the cloud never
        // thins out.
        if (!insideBox(particle.position))
            spawn(particle);
    }
    std::shared_ptr<nolvar::Buffer> buffer = mesh->getPositionBuffer();
    // Every particle is rewritten each frame as 12 floats: position with w 1, the system's colour,
    // then 0, 0, 0 and 1. This must agree with the short stride and offsets used in
    // `makePointMesh`.
    auto* out = static_cast<float*>(buffer->map(GL_WRITE_ONLY));
    for (const Particle& particle : particleRecords) {
        const float vertex[12] = {particle.position.x, particle.position.y, particle.position.z, 1.0f,
                                  color.r, color.g, color.b, color.a,
                                  0.0f, 0.0f, 0.0f, 1.0f};
        std::copy(std::begin(vertex), std::end(vertex), out);
        out += 12;
    }
    buffer->unmap();
    // Leaves no array buffer bound for later code.
    nolvar::Buffer::unbindTarget(GL_ARRAY_BUFFER);
}

void ParticleSystem::render(const std::shared_ptr<nolvar::Camera>& camera,
                            const std::shared_ptr<nolvar::FrameBuffer>& target)
{
    if (!effect)
        return;
    beginSprites(*effect, *camera, size, target);
    // The box sprites are drawn unlit.
    effect->program->setUniform("useLighting", 0);
    mesh->draw();
    endSprites(*effect, target);
}

// --- MyParticleSystem -------------------------------------------------------

namespace {

// Reads vertex positions and colours of one mesh's CPU copies.
class CornerReader {
public:
    // The colour reader is built over null data and a default attribute when there are no colours;
    // then `colorBytes` is 0 and every colour read falls back to transparent black.
    CornerReader(const nolvar::Geometry& geometry, const nolvar::Buffer& positions, const nolvar::Buffer* colors,
                 const nolvar::VertexAttribute* colorAttribute)
        : positions(positions.data.get(), geometry.positionAttribute), positionBytes(positions.size),
          colors(colors ? colors->data.get() : nullptr, colorAttribute ? *colorAttribute : nolvar::VertexAttribute{}),
          colorBytes(colors ? colors->size : 0), hasColors(colors && colors->data)
    {
    }

    // x, y, z, 1 of vertex `index`; the origin when it lies past the copy.
    glm::vec4 position(std::size_t index) const
    {
        // Vertex `index` must have all three floats inside the copy's byte size, otherwise the
        // origin is returned instead of reading past the end.
        if (!positions.fits(index, 3 * sizeof(float), static_cast<std::size_t>(positionBytes)))
            return {0.0f, 0.0f, 0.0f, 1.0f};
        return {positions.read<float>(index, 0), positions.read<float>(index, 1), positions.read<float>(index, 2),
                1.0f};
    }

    // RGBA of vertex `index`; transparent black past the copy.
    glm::vec4 color(std::size_t index) const
    {
        // Same bounds rule for four colour floats.
        if (!colors.fits(index, 4 * sizeof(float), static_cast<std::size_t>(colorBytes)))
            return glm::vec4(0.0f);
        return {colors.read<float>(index, 0), colors.read<float>(index, 1), colors.read<float>(index, 2),
                colors.read<float>(index, 3)};
    }

    bool withColors() const { return hasColors; }

private:
    nolvar::AttributeIterator positions;
    GLsizeiptr positionBytes;
    nolvar::AttributeIterator colors;
    GLsizeiptr colorBytes;
    bool hasColors;
};

// The first mesh of the figure as the seeding reads it: its triangles'
// corners and their colours, from the buffers' CPU copies, which stay
// mapped while the object lives. Corners of an indexed mesh are read as
// stored, those of an unindexed one placed by the node's world matrix.
class SeedSurface {
public:
    // Holds references to the actor's mesh, geometry and world matrix, so the actor must outlive
    // this object.
    explicit SeedSurface(const nolvar::MeshActor& actor)
        : mesh(*actor.mesh), geometry(*mesh.geometry), world(actor.node->worldMatrix),
          positionBuffer(mesh.getPositionBuffer()), colorBuffer(mesh.getColorBuffer())
    {
        // Without position data `corners` stays empty: `triangleCount` returns 0 and the
        // destructor unmaps nothing.
        if (!positionBuffer || !positionBuffer->data)
            return;
        // An index count of 0 or -1 both mean there is no index buffer to use.
        indexed = geometry.indexCount != 0 && geometry.indexCount != -1 && geometry.indexBuffer;
        // Leftover corners are dropped: 10 indices give 3 triangles. A negative vertex count
        // counts as none.
        triangles = static_cast<std::size_t>(indexed ? geometry.indexCount / 3 : std::max(geometry.vertexCount, 0) / 3);
        const auto colorSource = geometry.attributes.find(static_cast<GLuint>(mesh.colorLocation));
        const bool colored = colorBuffer && colorBuffer->data && colorSource != geometry.attributes.end();
        // From here on, a null `colorBuffer` is the single sign that there are no colours.
        if (!colored)
            colorBuffer.reset();
        mapBuffers();
        corners.emplace(geometry, *positionBuffer, colorBuffer.get(),
                        colorBuffer ? &colorSource->second.attribute : nullptr);
    }
    // Unmaps exactly what `mapBuffers` mapped; `corners` is set only after mapping, so it marks
    // that mapping happened.
    ~SeedSurface()
    {
        if (!corners)
            return;
        positionBuffer->unmap();
        if (colorBuffer)
            colorBuffer->unmap();
        if (indexed)
            geometry.indexBuffer->unmap();
    }
    // A copy would unmap the same buffers a second time.
    SeedSurface(const SeedSurface&) = delete;
    SeedSurface& operator=(const SeedSurface&) = delete;

    // Whole triangles to seed on; 0 when the mesh has none or no positions.
    std::size_t triangleCount() const { return corners ? triangles : 0; }
    // Dereferences `corners`, so call it only after `triangleCount` has returned more than 0.
    bool withColors() const { return corners->withColors(); }

    // The vertex indices of triangle `k` (an index past the index buffer
    // reads vertex 0) and their positions.
    void triangle(std::size_t k, std::size_t (&vertex)[3], glm::vec3 (&position)[3]) const
    {
        // Triangle k uses corners 3k, 3k+1 and 3k+2; for k = 2 that is 6, 7 and 8, looked up
        // through the index buffer when there is one. Indexed corners are used as stored, while
        // unindexed ones are moved by the world matrix.
        for (std::size_t c = 0; c < 3; ++c) {
            vertex[c] = 3 * k + c;
            if (indexed) {
                vertex[c] = vertex[c] < indexLimit ? indices[vertex[c]] : 0;
                position[c] = glm::vec3(corners->position(vertex[c]));
            } else {
                position[c] = glm::vec3(world * corners->position(vertex[c]));
            }
        }
    }

    glm::vec4 color(std::size_t vertex) const { return corners->color(vertex); }

private:
    void mapBuffers()
    {
        positionBuffer->map(GL_READ_ONLY);
        if (colorBuffer)
            colorBuffer->map(GL_READ_ONLY);
        if (indexed) {
            // Indices are read as 32-bit values; `indexLimit` is the buffer's byte size divided by
            // 4.
            indices = static_cast<const std::uint32_t*>(geometry.indexBuffer->map(GL_READ_ONLY));
            indexLimit = static_cast<std::size_t>(geometry.indexBuffer->size) / sizeof(std::uint32_t);
        }
    }

    const nolvar::Mesh& mesh;
    nolvar::Geometry& geometry;
    const glm::mat4& world;
    std::shared_ptr<nolvar::Buffer> positionBuffer;
    std::shared_ptr<nolvar::Buffer> colorBuffer; // null when the mesh has no colours
    bool indexed = false;
    std::size_t triangles = 0;
    const std::uint32_t* indices = nullptr; // the index buffer's copy, when indexed
    std::size_t indexLimit = 0;             // indices in it
    std::optional<CornerReader> corners;    // set once the buffers are mapped
};

void storeVec4(float* out, const glm::vec4& value)
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
    out[3] = value.w;
}

// The program "room-tf" from the registry; reported when it is missing or
// does not link.
std::shared_ptr<nolvar::Program> feedbackProgramOf(const DemoResources& resources)
{
    // The program is returned even when it is unlinked; `update` checks `linked` itself.
    auto program = resources.getProgram("room-tf");
    if (!program || !program->linked)
        std::cerr << "MyParticleSystem::init: the feedback program \"room-tf\" is "
                  << (program ? "not usable" : "missing") << "; the particles do not move" << std::endl;
    return program;
}

} // namespace

MyParticleSystem::MyParticleSystem(const glm::vec3& boundsMin, const glm::vec3& boundsMax)
    : boundsMin(boundsMin), boundsMax(boundsMax)
{
}

std::vector<float> MyParticleSystem::seedOnMesh(const nolvar::Scene* humanoid, std::uint32_t count,
                                                const glm::vec4& color)
{
    if (!humanoid || humanoid->meshActors.empty())
        return {};
    // Only the scene's first mesh actor is seeded on.
    const SeedSurface surface(*humanoid->meshActors.front());
    const std::size_t triangles = surface.triangleCount();
    if (triangles == 0)
        return {};
    // Zero-filled, so velocity and any unwritten field start at 0.
    std::vector<float> records(static_cast<std::size_t>(count) * particleVertex::fullFloats, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t vertex[3];
        glm::vec3 p[3];
        // Particles cycle through the triangles: with 1000 particles and 300 triangles, triangles
        // 0 to 99 get four particles each and the rest get three.
        surface.triangle(i % triangles, vertex, p);
        const auto [a, b] = DemoRandom::triangleWeights();
        // The weights (1-a-b, a, b) place the point on the triangle, and the colour below uses the
        // same weights so it matches the point. The colour is then doubled: corners of 0.4 grey
        // give 0.8.
        const glm::vec4 position(p[0] + a * (p[1] - p[0]) + b * (p[2] - p[0]), 1.0f);
        glm::vec4 particleColor = color;
        if (surface.withColors())
            particleColor = 2.0f * ((1.0f - a - b) * surface.color(vertex[0]) + a * surface.color(vertex[1]) +
                                    b * surface.color(vertex[2]));
        float* out = &records[i * particleVertex::fullFloats];
        storeVec4(out + particleVertex::positionOffset / 4, position);
        storeVec4(out + particleVertex::colorOffset / 4, particleColor);
        // Each particle's life is drawn between 0.1 and 1.0.
        out[particleVertex::lifeOffset / 4] = DemoRandom::uniform(0.1, 1.0);
        // A copy of the start position goes into attribute 4, where the feedback program can read
        // it.
        storeVec4(out + particleVertex::initialPositionOffset / 4, position);
    }
    return records;
}

bool MyParticleSystem::init()
{
    const ShowState& show = *ShowState::instance;
    std::vector<float> records = seedOnMesh(show.resources->getMesh("humanoid").get(), count, color);
    // Success is still reported, but with no meshes `update`, `reset` and `render` all return
    // early.
    if (records.empty()) {
        std::cerr << "MyParticleSystem::init: no \"humanoid\" mesh with a whole triangle to seed on; "
                     "the particles are not drawn"
                  << std::endl;
        return true;
    }
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(records.size() * sizeof(float));
    // Both meshes start from the same records. `seeded` then takes them by move, which keeps the
    // same storage, so `records.data()` still points into `seeded`, which `reset` also reads from.
    sourceMesh = makePointMesh(nolvar::makeVertexBufferWithoutCopy(records.data(), bytes, GL_STREAM_COPY),
                               particleVertex::fullStride, static_cast<int>(count));
    resultMesh = makePointMesh(nolvar::makeVertexBufferWithoutCopy(records.data(), bytes, GL_STREAM_COPY),
                               particleVertex::fullStride, static_cast<int>(count));
    seeded = std::move(records);
    texture = show.resources->getTexture("particle");
    feedbackProgram = feedbackProgramOf(*show.resources);
    effect = makeSpriteEffect("MyParticleSystem", texture, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The figure is made of light: each sprite adds its colour to what is
    // behind it, so no particle darkens the room and overlapping sprites
    // only ever brighten.
    if (effect)
        effect->state.blendDstRGB = GL_ONE;
    // Created even without a usable program; `update` checks the program before using it.
    feedback = std::make_shared<nolvar::FeedbackObject>();
    return true;
}

void MyParticleSystem::update(float dt, float t)
{
    if (!sourceMesh || !feedbackProgram || !feedbackProgram->linked)
        return;
    // Ping-pong: last frame's result becomes the source, and the new state is written into the
    // other buffer. After the call `resultMesh` holds the newest state, which `render` draws.
    std::swap(sourceMesh, resultMesh);
    feedbackProgram->bind();
    feedbackProgram->setUniform("dt", dt);
    feedbackProgram->setUniform("t", t);
    // Points are only captured, never rasterised, so nothing reaches the framebuffer.
    glEnable(GL_RASTERIZER_DISCARD);
    feedback->bind();
    nolvar::FeedbackObject::bindBufferBase(0, resultMesh->getPositionBuffer());
    // The capture mode must match the meshes' `GL_POINTS` draw mode.
    glBeginTransformFeedback(GL_POINTS);
    sourceMesh->draw();
    glEndTransformFeedback();
    feedback->unbind();
    glDisable(GL_RASTERIZER_DISCARD);
    nolvar::Program::unbind();
}

// Both buffers get the seeded state, so the next `update` starts from it whichever way the last
// swap left them.
void MyParticleSystem::reset()
{
    if (!sourceMesh)
        return;
    const auto bytes = static_cast<GLsizeiptr>(seeded.size() * sizeof(float));
    for (const auto& mesh : {sourceMesh, resultMesh}) {
        std::shared_ptr<nolvar::Buffer> buffer = mesh->getPositionBuffer();
        buffer->bind();
        buffer->setData(seeded.data(), bytes);
    }
    nolvar::Buffer::unbindTarget(GL_ARRAY_BUFFER);
}

void MyParticleSystem::render(const std::shared_ptr<nolvar::Camera>& camera,
                              const std::shared_ptr<nolvar::FrameBuffer>& target)
{
    if (!effect || !resultMesh)
        return;
    // A fixed world point, (1, 8, 4), is carried into view space for lighting.
    const glm::vec4 light = camera->viewMatrix * glm::vec4(1.0f, 8.0f, 4.0f, 1.0f);
    beginSprites(*effect, *camera, size, target);
    nolvar::Program& program = *effect->program;
    program.setUniform("color", color);
    program.setUniform("lightPosInView", glm::vec3(light));
    // Unlike the box system, these sprites are lit.
    program.setUniform("useLighting", 1);
    resultMesh->draw();
    endSprites(*effect, target);
}
