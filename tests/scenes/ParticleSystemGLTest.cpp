// The particle systems on a real context. The box system spawns and
// re-spawns with the draws in their documented order (checked against the
// generator's rule written out here), keeps particles that pass the sum test
// (faces included, corners given either way round) and rewrites its buffer
// on every update. The humanoid system seeds particle i on triangle i mod T
// (indexed positions as stored, non-indexed through the node's world
// matrix, colours from a colour buffer), moves its particles with one
// feedback step and redraws the same picture when no step runs. Missing
// data draws nothing.
#include "engine/gpu/Buffer.h"
#include "engine/gpu/FeedbackObject.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/TextureManager.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Effect.h"
#include "engine/scene/Scene.h"
#include "scenes/ParticleSystem.h"
#include "scenes/Random.h"
#include "tests/scenes/SceneTestSupport.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using scenetest::Pixels;

// The classic rand rule, independent of DemoRandom.
class ReferenceRandom {
public:
    // Starting from the same seed given to DemoRandom::seed lets a test replay, draw for draw, the
    // sequence that the code under test consumed.
    explicit ReferenceRandom(std::uint32_t seed) : state(seed) {}

    // Each call advances the state once and turns it into one draw, so the reference stays in step
    // only if it makes exactly as many calls as the system made draws.
    double unit()
    {
        state = state * 214013u + 2531011u;
        // The 15-bit value runs from 0 to 32767 and is divided by 32767, so both ends are
        // reachable: a raw 0 gives 0.0, and 32767 gives exactly 1.0.
        return static_cast<double>((state >> 16) & 0x7FFF) / 32767.0;
    }
    // Maps one draw linearly into [lo, hi]; for example, lo -30, hi 30 and a unit of 0.25 give
    // -15.
    float uniform(double lo, double hi) { return static_cast<float>(lo + unit() * (hi - lo)); }
    // One draw mapped into [-1, 1]: a unit of 0.75 gives 0.5.
    float signedUnit() { return static_cast<float>(unit() * 2.0 - 1.0); }

private:
    // Unsigned, so the multiply-add wraps modulo 2^32 instead of overflowing.
    std::uint32_t state;
};

// Six draws per particle, in this order: position z, y, x, then acceleration z, y, x. Velocity is
// not drawn. Any other order desynchronises the comparison with init and update.
ParticleSystem::Particle referenceSpawn(ReferenceRandom& random, const glm::vec3& lo, const glm::vec3& hi)
{
    ParticleSystem::Particle particle;
    particle.position.z = random.uniform(lo.z, hi.z);
    particle.position.y = random.uniform(lo.y, hi.y);
    particle.position.x = random.uniform(lo.x, hi.x);
    particle.acceleration.z = random.signedUnit();
    particle.acceleration.y = random.signedUnit();
    particle.acceleration.x = random.signedUnit();
    return particle;
}

// Exact equality holds because both sides run the same float arithmetic on the same draws; `i`
// names the failing particle.
void expectSameParticle(const ParticleSystem::Particle& actual, const ParticleSystem::Particle& expected, size_t i)
{
    EXPECT_EQ(actual.position, expected.position) << "particle " << i;
    EXPECT_EQ(actual.velocity, expected.velocity) << "particle " << i;
    EXPECT_EQ(actual.acceleration, expected.acceleration) << "particle " << i;
}

// The GL contents of `buffer` as floats.
std::vector<float> readBuffer(const std::shared_ptr<nolvar::Buffer>& buffer)
{
    // Sizes the vector from the buffer's byte size, four bytes per float.
    std::vector<float> values(static_cast<size_t>(buffer->size) / sizeof(float));
    // Reads through the buffer's own target and unbinds that target afterwards, so no binding
    // leaks into later draws.
    buffer->bind();
    glGetBufferSubData(buffer->target, 0, buffer->size, values.data());
    nolvar::Buffer::unbindTarget(buffer->target);
    return values;
}

// Pixels with a channel above `above` (of 255).
size_t litPixels(const Pixels& pixels, int above = 20)
{
    // Steps four bytes per RGBA pixel and ignores alpha; a pixel counts once, however many of its
    // channels pass the threshold.
    size_t lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += (pixels[i] > above || pixels[i + 1] > above || pixels[i + 2] > above) ? 1 : 0;
    return lit;
}

// One triangle mesh: positions (4 floats a vertex, `stride` bytes apart),
// optional colours and indices, on a node with world matrix `world`.
std::shared_ptr<nolvar::Scene> meshScene(const std::vector<float>& positions, int vertexCount, GLsizei stride,
                                         const std::vector<float>& colors, const std::vector<std::uint32_t>& indices,
                                         const glm::mat4& world)
{
    auto mesh = std::make_shared<nolvar::Mesh>();
    // The byte size is the float count times four. `vertexCount` is passed separately, so with a
    // 24-byte stride the two extra floats per vertex are skipped, not read as vertices.
    mesh->setPositions(nolvar::makeVertexBuffer(positions.data(), static_cast<GLsizeiptr>(positions.size() * 4),
                                                GL_STATIC_DRAW),
                       stride, 0, vertexCount);
    // An empty `colors` leaves the mesh without a colour buffer.
    if (!colors.empty())
        mesh->setColors(nolvar::makeVertexBuffer(colors.data(), static_cast<GLsizeiptr>(colors.size() * 4),
                                                 GL_STATIC_DRAW),
                        0, 0);
    // An empty `indices` leaves the mesh non-indexed, so its triangles are consecutive vertex
    // triples.
    if (!indices.empty())
        mesh->setIndices(nolvar::makeIndexBuffer(indices.data(), static_cast<GLsizeiptr>(indices.size() * 4)));
    auto scene = std::make_shared<nolvar::Scene>();
    auto node = std::make_shared<nolvar::TransformNode>("figure");
    // `world` is put on a child of the root, and the world matrices are updated at once, so the
    // node's world matrix is current before any seeding reads it.
    node->localMatrix = world;
    scene->root->addChild(node);
    scene->root->updateWorldMatrix();
    scene->meshes.push_back(mesh);
    // The actor has no effect; these scenes exist only to be seeded from, not drawn.
    scene->addMeshActor(mesh, nullptr, node);
    return scene;
}

// The barycentric weights `a` and `b` are kept so that the colour test can interpolate the
// expected vertex colours with the same weights.
struct ExpectedSeed {
    glm::vec4 position;
    float a;
    float b;
    float life;
};

// The documented seeding of one particle on the triangle p0, p1, p2.
ExpectedSeed referenceSeed(ReferenceRandom& random, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2)
{
    // Rejection sampling: pairs are redrawn until a + b <= 1. For example, 0.7 and 0.5 sum to 1.2
    // and are thrown away, two draws spent. A sum of exactly 1 is kept, on the triangle's far
    // edge.
    double a = 0.0;
    double b = 0.0;
    do {
        a = random.unit();
        b = random.unit();
    } while (a + b > 1.0);
    const float fa = static_cast<float>(a);
    const float fb = static_cast<float>(b);
    // Life is drawn after the accepted pair and lies in [0.1, 1].
    const float life = random.uniform(0.1, 1.0);
    // For a = 0.25 and b = 0.5 on the triangle (0,0,0), (4,0,0), (0,4,0) this gives (1, 2, 0, 1);
    // w is always 1.
    return {glm::vec4(p0 + fa * (p1 - p0) + fb * (p2 - p0), 1.0f), fa, fb, life};
}

glm::vec4 recordVec4(const std::vector<float>& records, size_t particle, int byteOffset)
{
    // Records are `fullFloats` floats long and offsets are in bytes; with the 16-float records the
    // tests expect, particle 2 at byte offset 16 starts at float 36.
    const float* p = &records[particle * particleVertex::fullFloats + byteOffset / 4];
    return {p[0], p[1], p[2], p[3]};
}

// Renders into an offscreen framebuffer whose colour attachment is `output`, and reads that
// texture back.
class ParticleSystemTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The texture is attached while the framebuffer is bound, and the framebuffer is unbound
        // again so each draw binds `target` itself.
        target = std::make_shared<nolvar::FrameBuffer>();
        output = outputTexture();
        target->bind();
        target->attachTexture(GL_COLOR_ATTACHMENT0, output);
        target->unbind();
        // The viewport is sized to the output texture so that draws cover the whole picture that
        // gets read back.
        glViewport(0, 0, viewport.width, viewport.height);
        camera = std::make_shared<nolvar::Camera>();
        // Only aspect and far plane are set; the view comes later from lookAt.
        camera->aspect = 16.0f / 9.0f;
        camera->zFar = 400.0f;
    }

    // Loads the program and the texture that sprite effects need; tests about missing content load
    // or erase them selectively.
    void loadSpriteResources()
    {
        ASSERT_TRUE(show->resources.loadPrograms({"psystem"}));
        show->resources.textureMap["particle"] =
            nolvar::TextureManager::instance().load("data/textures/particle.png", GL_TEXTURE_2D, "particle");
    }

    void lookAt(const glm::vec3& eye, const glm::vec3& centre)
    {
        camera->setViewMatrix(glm::lookAt(eye, centre, glm::vec3(0.0f, 1.0f, 0.0f)));
        camera->update();
    }

    // Clears to opaque black, so litPixels counts only what `draw` adds. The framebuffer is
    // unbound before drawing because render takes the target and binds it.
    Pixels clearAndRead(const std::function<void()>& draw)
    {
        target->bind();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        target->unbind();
        draw();
        EXPECT_NO_GL_ERROR();
        return scenetest::readPixels(output, viewport.width, viewport.height);
    }

    std::shared_ptr<nolvar::FrameBuffer> target;
    std::shared_ptr<nolvar::Texture> output;
    std::shared_ptr<nolvar::Camera> camera;
};

// --- ParticleSystem -----------------------------------------------------------

TEST_F(ParticleSystemTest, InitDrawsPositionZYXThenAccelerationZYX)
{
    const glm::vec3 lo(-1.0f, 2.0f, -30.0f);
    const glm::vec3 hi(1.0f, 4.0f, 30.0f);
    ParticleSystem system(lo, hi);
    // Set before init, because init sizes the records and the buffer from it.
    system.count = 50;
    // Seeding DemoRandom right before init, and the reference with the same value, puts both at
    // the same first draw.
    DemoRandom::seed(2024);
    ASSERT_TRUE(system.init());
    ReferenceRandom random(2024);
    ASSERT_EQ(system.particleRecords.size(), 50u);
    for (size_t i = 0; i < system.particleRecords.size(); ++i)
        expectSameParticle(system.particleRecords[i], referenceSpawn(random, lo, hi), i);
    // Scaling the reference's next unit back by 32767 and rounding recovers the raw draw (100
    // gives 100/32767·32767 + 0.5, which truncates to 100), so this checks that init took exactly
    // 300 draws, six for each of 50 particles.
    EXPECT_EQ(DemoRandom::next(), static_cast<int>(random.unit() * 32767.0 + 0.5)) << "exactly six draws each";
    EXPECT_EQ(system.mesh->geometry->drawCall.mode, static_cast<GLenum>(GL_POINTS));
    EXPECT_EQ(system.mesh->geometry->drawCall.count, 50);
    // 48 bytes per vertex: the 12 floats per particle that the update test reads back, times 4.
    EXPECT_EQ(system.mesh->getPositionBuffer()->size, 50 * 48);
    EXPECT_EQ(system.mesh->getPositionBuffer()->usage, static_cast<GLenum>(GL_STREAM_DRAW));
    EXPECT_NO_GL_ERROR();
}

TEST_F(ParticleSystemTest, UpdateZeroMovesNothingAndRespawnsOnlyParticlesAlreadyOutside)
{
    const glm::vec3 lo(0.0f);
    const glm::vec3 hi(10.0f);
    ParticleSystem system(lo, hi);
    system.count = 4;
    system.color = {0.25f, 0.5f, 0.75f, 0.4f};
    DemoRandom::seed(7);
    ASSERT_TRUE(system.init());
    system.particleRecords[1].position = {5.0f, 5.0f, 0.0f};  // exactly on the face z = 0: s >= 0
    system.particleRecords[2].position = {-30.0f, 5.0f, 5.0f}; // far outside: s < 0
    system.particleRecords[3].position = {-1.0f, 5.0f, 5.0f};  // a little outside on x only: s >= 0
    // Snapshot before update; the particles expected to stay unchanged are compared against it.
    const std::vector<ParticleSystem::Particle> before = system.particleRecords;
    ReferenceRandom random(7);
    // Replays init's four spawns (24 draws), so the reference stands where update's respawn draws
    // begin.
    for (int i = 0; i < 4; ++i)
        referenceSpawn(random, lo, hi);
    // The serial is kept to prove that update rewrote the buffer even though nothing moved.
    const int serial = system.mesh->getPositionBuffer()->serial;

    // A zero step moves nothing, so only respawning can change a particle.
    system.update(0.0f);

    expectSameParticle(system.particleRecords[0], before[0], 0);
    expectSameParticle(system.particleRecords[1], before[1], 1);
    // Only the particle whose sum test is negative is respawned, and it consumes the next six
    // draws.
    expectSameParticle(system.particleRecords[2], referenceSpawn(random, lo, hi), 2);
    expectSameParticle(system.particleRecords[3], before[3], 3);
    EXPECT_NE(system.mesh->getPositionBuffer()->serial, serial) << "the buffer is rewritten";
    const std::vector<float> vertices = readBuffer(system.mesh->getPositionBuffer());
    ASSERT_EQ(vertices.size(), 4u * 12u);
    for (size_t i = 0; i < 4; ++i) {
        const glm::vec3& p = system.particleRecords[i].position;
        // Per vertex: position with w 1, the system's colour, then 0, 0, 0, 1.
        const std::vector<float> expected = {p.x, p.y, p.z, 1.0f, 0.25f, 0.5f, 0.75f, 0.4f, 0.0f, 0.0f, 0.0f, 1.0f};
        EXPECT_EQ(std::vector<float>(vertices.begin() + i * 12, vertices.begin() + i * 12 + 12), expected)
            << "vertex " << i;
    }
    EXPECT_NO_GL_ERROR();
}

TEST_F(ParticleSystemTest, UpdateIntegratesVelocityBeforePosition)
{
    // A wide box keeps the moved particle inside, so update does not respawn it.
    ParticleSystem system(glm::vec3(-100.0f), glm::vec3(100.0f));
    system.count = 1;
    ASSERT_TRUE(system.init());
    system.particleRecords[0] = {{1.0f, 2.0f, 3.0f}, {0.5f, 0.0f, -0.5f}, {1.0f, -1.0f, 0.5f}};
    system.update(0.5f);
    // Velocity first: (0.5 + 1·0.5, 0 - 1·0.5, -0.5 + 0.5·0.5) = (1, -0.5, -0.25).
    EXPECT_EQ(system.particleRecords[0].velocity, glm::vec3(1.0f, -0.5f, -0.25f));
    // Position then uses the new velocity, giving (1.5, 1.75, 2.875); with the old velocity the
    // result would be (1.25, 2, 2.75).
    EXPECT_EQ(system.particleRecords[0].position, glm::vec3(1.5f, 1.75f, 2.875f));
}

TEST_F(ParticleSystemTest, IntroCornersWithTheLargerXFirstSpawnInsideAndKeepTheSumTest)
{
    const glm::vec3 first(-60.0f, -20.0f, -40.0f);
    const glm::vec3 second(-95.0f, 20.0f, 20.0f);
    ParticleSystem system(first, second);
    DemoRandom::seed(1);
    ASSERT_TRUE(system.init());
    for (const ParticleSystem::Particle& particle : system.particleRecords) {
        EXPECT_GE(particle.position.x, -95.0f);
        EXPECT_LE(particle.position.x, -60.0f);
        EXPECT_TRUE(system.insideBox(particle.position));
    }
    // Inside on every axis, so every term of the sum is positive.
    EXPECT_TRUE(system.insideBox({-70.0f, 0.0f, 0.0f}));
    // (-95 + 50)(-50 + 60) = -450 on x, but y and z add 400 + 800: it stays.
    EXPECT_TRUE(system.insideBox({-50.0f, 0.0f, 0.0f}));
    // -1500 on x outweighs them.
    EXPECT_FALSE(system.insideBox({-120.0f, 0.0f, 0.0f}));
    // Every term is zero at a corner; a sum of 0 counts as inside.
    EXPECT_TRUE(system.insideBox({-60.0f, 20.0f, -40.0f})) << "a corner";
}

TEST_F(ParticleSystemTest, RendersSpritesOfTheGivenSize)
{
    loadSpriteResources();
    ParticleSystem system(glm::vec3(-4.0f), glm::vec3(4.0f));
    system.count = 40;
    ASSERT_TRUE(system.init());
    ASSERT_TRUE(system.effect);
    // A zero step fills the vertex buffer without moving or respawning anything in this 8-unit box
    // around the camera's view.
    system.update(0.0f);
    lookAt({0.0f, 0.0f, 14.0f}, glm::vec3(0.0f));
    system.size = 0.0f;
    EXPECT_EQ(litPixels(clearAndRead([&] { system.render(camera, target); })), 0u) << "size 0 draws nothing";
    system.size = 0.4f;
    const size_t small = litPixels(clearAndRead([&] { system.render(camera, target); }));
    system.size = 0.8f;
    const size_t large = litPixels(clearAndRead([&] { system.render(camera, target); }));
    // More than one lit pixel per particle at size 0.4.
    EXPECT_GT(small, 40u);
    // Doubling the size must light at least 30% more pixels.
    EXPECT_GT(large, small * 13 / 10) << "sprites grow with the size";
}

TEST_F(ParticleSystemTest, MissingTextureOrProgramDrawsNothing)
{
    ASSERT_TRUE(show->resources.loadPrograms({"psystem"}));
    ParticleSystem withoutTexture(glm::vec3(-2.0f), glm::vec3(2.0f));
    ASSERT_TRUE(withoutTexture.init());
    // The program is loaded but no particle texture is, so init succeeds without an effect.
    EXPECT_FALSE(withoutTexture.effect);
    lookAt({0.0f, 0.0f, 10.0f}, glm::vec3(0.0f));
    withoutTexture.update(0.016f);
    EXPECT_EQ(litPixels(clearAndRead([&] { withoutTexture.render(camera, target); })), 0u);

    // After these steps the texture is present and the program absent.
    show->resources.programMap.erase("psystem");
    loadSpriteResources();
    show->resources.programMap.erase("psystem");
    ParticleSystem withoutProgram(glm::vec3(-2.0f), glm::vec3(2.0f));
    ASSERT_TRUE(withoutProgram.init());
    EXPECT_FALSE(withoutProgram.effect);
    withoutProgram.update(0.016f);
    EXPECT_EQ(litPixels(clearAndRead([&] { withoutProgram.render(camera, target); })), 0u);

    // Points the program at a fragment shader file that is not there, so it cannot link.
    show->resources.programMap["psystem"] = nolvar::Program::create(
        "data/shaders/psystem_vert.glsl", "data/shaders/missing_frag.glsl", "data/shaders/psystem_geom.glsl");
    ParticleSystem withBrokenProgram(glm::vec3(-2.0f), glm::vec3(2.0f));
    ASSERT_TRUE(withBrokenProgram.init());
    EXPECT_FALSE(withBrokenProgram.effect) << "an unlinked program is as good as none";
}

// --- MyParticleSystem ---------------------------------------------------------

TEST_F(ParticleSystemTest, SeedsIndexedMeshesAsStoredCyclingThroughTheTriangles)
{
    // Two triangles through indices, positions 24 bytes apart (stride kept),
    // on a node that moves them: indexed positions are used untransformed.
    const std::vector<float> positions = {
        0, 0, 0, 1, 99, 99,  4, 0, 0, 1, 99, 99,  0, 4, 0, 1, 99, 99,  0, 0, 4, 1, 99, 99,
    };
    const std::vector<std::uint32_t> indices = {0, 1, 2, 3, 2, 1};
    // The translation by 50 must not show in the seeded positions, because indexed positions are
    // used as stored.
    auto figure = meshScene(positions, 4, 24, {}, indices, glm::translate(glm::mat4(1.0f), glm::vec3(50.0f)));
    const glm::vec3 corner[4] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}};
    const glm::vec4 white(0.3f, 0.6f, 0.9f, 1.0f);
    DemoRandom::seed(43456);
    // Seven particles on two triangles: particle i uses triangle i mod 2, so particles 0, 2, 4 and
    // 6 use the first triangle and 1, 3 and 5 the second.
    const std::vector<float> records = MyParticleSystem::seedOnMesh(figure.get(), 7, white);
    // Sixteen floats per record.
    ASSERT_EQ(records.size(), 7u * 16u);
    ReferenceRandom random(43456);
    for (size_t i = 0; i < 7; ++i) {
        const std::uint32_t* tri = &indices[(i % 2) * 3];
        const ExpectedSeed seed = referenceSeed(random, corner[tri[0]], corner[tri[1]], corner[tri[2]]);
        EXPECT_EQ(recordVec4(records, i, particleVertex::positionOffset), seed.position) << "particle " << i;
        // The initial position starts equal to the position.
        EXPECT_EQ(recordVec4(records, i, particleVertex::initialPositionOffset), seed.position) << "particle " << i;
        EXPECT_EQ(recordVec4(records, i, particleVertex::colorOffset), white) << "particle " << i;
        // Floats 8 to 10 of each record start at zero.
        EXPECT_EQ(records[i * 16 + 8], 0.0f);
        EXPECT_EQ(records[i * 16 + 9], 0.0f);
        EXPECT_EQ(records[i * 16 + 10], 0.0f);
        EXPECT_EQ(records[i * 16 + particleVertex::lifeOffset / 4], seed.life) << "particle " << i;
    }
}

TEST_F(ParticleSystemTest, SeedsNonIndexedMeshesThroughTheWorldMatrixWithVertexColours)
{
    const std::vector<float> positions = {0, 0, 0, 1, 2, 0, 0, 1, 0, 2, 0, 1};
    const std::vector<float> colors = {0.5f, 0, 0, 0.5f, 0, 0.25f, 0, 0.5f, 0, 0, 0.125f, 0.5f};
    // Scale, then translate: vertex (2,0,0) becomes (5,2,3) and (0,2,0) becomes (1,6,3), which
    // matches p1 and p2 below.
    const glm::mat4 world = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)), glm::vec3(2.0f));
    auto figure = meshScene(positions, 3, 16, colors, {}, world);
    DemoRandom::seed(5);
    const std::vector<float> records = MyParticleSystem::seedOnMesh(figure.get(), 3, glm::vec4(1.0f));
    ASSERT_EQ(records.size(), 3u * 16u);
    ReferenceRandom random(5);
    const glm::vec3 p0(1, 2, 3), p1(5, 2, 3), p2(1, 6, 3);
    for (size_t i = 0; i < 3; ++i) {
        const ExpectedSeed seed = referenceSeed(random, p0, p1, p2);
        const glm::vec4 position = recordVec4(records, i, particleVertex::positionOffset);
        // Near rather than equal, since the matrix product rounds differently from the reference's
        // direct sums.
        EXPECT_NEAR(position.x, seed.position.x, 1e-5f) << "particle " << i;
        EXPECT_NEAR(position.y, seed.position.y, 1e-5f) << "particle " << i;
        EXPECT_NEAR(position.z, seed.position.z, 1e-5f) << "particle " << i;
        // Vertex colours are weighted by 1-a-b, a and b, then doubled; at a = b = 0 this gives (1,
        // 0, 0, 1).
        const glm::vec4 expectedColor = 2.0f * ((1.0f - seed.a - seed.b) * glm::vec4(0.5f, 0, 0, 0.5f) +
                                                seed.a * glm::vec4(0, 0.25f, 0, 0.5f) +
                                                seed.b * glm::vec4(0, 0, 0.125f, 0.5f));
        const glm::vec4 color = recordVec4(records, i, particleVertex::colorOffset);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(color[c], expectedColor[c], 1e-6f) << "particle " << i << " component " << c;
    }
}

TEST_F(ParticleSystemTest, NoHumanoidOrNoWholeTriangleLeavesTheSystemEmpty)
{
    // No scene, two vertices, or two indices each leave no whole triangle, and each yields no
    // records.
    EXPECT_TRUE(MyParticleSystem::seedOnMesh(nullptr, 10, glm::vec4(1.0f)).empty());
    auto twoVertices = meshScene({0, 0, 0, 1, 1, 0, 0, 1}, 2, 16, {}, {}, glm::mat4(1.0f));
    EXPECT_TRUE(MyParticleSystem::seedOnMesh(twoVertices.get(), 10, glm::vec4(1.0f)).empty());
    auto twoIndices = meshScene({0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1}, 3, 16, {}, {0, 1}, glm::mat4(1.0f));
    EXPECT_TRUE(MyParticleSystem::seedOnMesh(twoIndices.get(), 10, glm::vec4(1.0f)).empty());

    loadSpriteResources();
    show->resources.meshMap["humanoid"] = twoVertices;
    MyParticleSystem system(glm::vec3(-8.0f, 0.0f, -8.0f), glm::vec3(8.0f, 16.0f, 8.0f));
    // Init still succeeds with a humanoid that has no triangle, but no result mesh is built.
    ASSERT_TRUE(system.init());
    EXPECT_FALSE(system.resultMesh);
    lookAt({0.0f, 0.0f, 10.0f}, glm::vec3(0.0f));
    EXPECT_EQ(litPixels(clearAndRead([&] {
                  system.update(0.016f, 20.0f);
                  system.render(camera, target);
              })),
              0u);
    // With no humanoid mesh at all, update and render must leave no GL error.
    show->resources.meshMap.erase("humanoid");
    MyParticleSystem withoutHumanoid(glm::vec3(-8.0f, 0.0f, -8.0f), glm::vec3(8.0f, 16.0f, 8.0f));
    ASSERT_TRUE(withoutHumanoid.init());
    withoutHumanoid.update(0.016f, 20.0f);
    withoutHumanoid.render(camera, target);
    EXPECT_NO_GL_ERROR();
}

class HumanoidParticlesTest : public ParticleSystemTest {
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        loadSpriteResources();
        // Loads the feedback program that update runs.
        ASSERT_TRUE(show->resources.loadPrograms({"room-tf"}));
        // A 16-unit standing quad facing +z, as two indexed triangles.
        const std::vector<float> positions = {-4, 0, 0, 1, 4, 0, 0, 1, 4, 16, 0, 1, -4, 16, 0, 1};
        show->resources.meshMap["humanoid"] =
            meshScene(positions, 4, 16, {}, {0, 1, 2, 0, 2, 3}, glm::mat4(1.0f));
        system = std::make_unique<MyParticleSystem>(glm::vec3(-8.0f, 0.0f, -8.0f), glm::vec3(8.0f, 16.0f, 8.0f));
        // Count, size and seed are set before init, which seeds from DemoRandom.
        system->count = 20000;
        system->size = 0.3f;
        DemoRandom::seed(43456);
        ASSERT_TRUE(system->init());
        ASSERT_TRUE(system->effect);
        ASSERT_TRUE(system->feedbackProgram->linked);
        // Looks at the middle of the 16-unit quad from 24 units in front of it.
        lookAt({0.0f, 8.0f, 24.0f}, glm::vec3(0.0f, 8.0f, 0.0f));
    }

    Pixels frame()
    {
        return clearAndRead([&] { system->render(camera, target); });
    }

    std::unique_ptr<MyParticleSystem> system;
};

TEST_F(HumanoidParticlesTest, BothBuffersStartWithTheSeededParticles)
{
    EXPECT_EQ(system->sourceMesh->geometry->drawCall.mode, static_cast<GLenum>(GL_POINTS));
    EXPECT_EQ(system->resultMesh->geometry->drawCall.count, 20000);
    // Copy usage, since the buffers are written by feedback on the GPU and not from the CPU.
    EXPECT_EQ(system->sourceMesh->getPositionBuffer()->usage, static_cast<GLenum>(GL_STREAM_COPY));
    const std::vector<float> source = readBuffer(system->sourceMesh->getPositionBuffer());
    // Source and result hold the same seeded records until the first step.
    EXPECT_EQ(source, readBuffer(system->resultMesh->getPositionBuffer()));
    ASSERT_EQ(source.size(), 20000u * 16u);
    // Samples every 997th particle. Float 11 holds life, which must lie in the [0.1, 1] range that
    // the seeding draws from.
    for (size_t i = 0; i < 20000; i += 997) {
        EXPECT_EQ(recordVec4(source, i, particleVertex::positionOffset).w, 1.0f);
        EXPECT_GE(source[i * 16 + 11], 0.1f);
        EXPECT_LE(source[i * 16 + 11], 1.0f);
    }
}

TEST_F(HumanoidParticlesTest, OneFeedbackStepMovesParticlesAndKeepsTheRecord)
{
    const std::vector<float> before = readBuffer(system->resultMesh->getPositionBuffer());
    // One step at 22 s, a time at which most particles are released.
    system->update(0.1f, 22.0f);
    EXPECT_NO_GL_ERROR();
    const std::vector<float> after = readBuffer(system->resultMesh->getPositionBuffer());
    ASSERT_EQ(after.size(), before.size());
    size_t moved = 0;
    for (size_t i = 0; i < 20000; ++i) {
        const glm::vec4 from = recordVec4(before, i, particleVertex::positionOffset);
        const glm::vec4 to = recordVec4(after, i, particleVertex::positionOffset);
        moved += glm::distance(glm::vec3(from), glm::vec3(to)) > 1e-4f ? 1 : 0;
        // The step moves positions but keeps w, the initial position and life.
        ASSERT_EQ(to.w, 1.0f) << "particle " << i;
        ASSERT_EQ(recordVec4(after, i, particleVertex::initialPositionOffset),
                  recordVec4(before, i, particleVertex::initialPositionOffset))
            << "particle " << i;
        ASSERT_EQ(after[i * 16 + 11], before[i * 16 + 11]) << "life of particle " << i;
    }
    EXPECT_GT(moved, 10000u) << "most particles are released at 22 s";
}

TEST_F(HumanoidParticlesTest, FigureStandsStillBeforeTheFirstWindow)
{
    const std::vector<float> before = readBuffer(system->resultMesh->getPositionBuffer());
    system->update(0.1f, 5.0f);
    // At 5 s the step leaves the result buffer bit for bit unchanged.
    EXPECT_EQ(readBuffer(system->resultMesh->getPositionBuffer()), before);
}

TEST_F(HumanoidParticlesTest, SkippingUpdateRedrawsTheSamePicture)
{
    // Each mote of the figure is faint on its own (the figure's light is the
    // sum of many), and this cloud is sparse: count every pixel it lights.
    const Pixels still = frame();
    EXPECT_GT(litPixels(still, 2), 1000u) << "the figure shows";
    system->update(0.1f, 22.0f);
    system->update(0.1f, 22.1f);
    const Pixels moved = frame();
    EXPECT_NE(moved, still);
    // Rendering alone never steps the particles, so repeated frames without an update match.
    EXPECT_EQ(frame(), moved);
    EXPECT_EQ(frame(), moved);
}

} // namespace
