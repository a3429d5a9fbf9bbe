// Particle clouds on a real context: floor(area x 6000) particles per
// triangle, indexed or not, with any position stride, all inside their
// triangle; draws taken from the show's generator in the documented order;
// triangles too small for a particle (or indexing past the positions) give
// none; and the transform-feedback step writes the 40-byte record back
// (home and colour kept, life advanced at the particle's pace, position
// near its home), into the other buffer of the ping-pong.
#include "engine/gpu/Buffer.h"
#include "engine/gpu/FeedbackObject.h"
#include "engine/gpu/Program.h"
#include "scenes/ParticleMesh.h"
#include "scenes/Random.h"
#include "tests/engine/scene/RendererScenes.h"
#include "tests/support/GlTest.h"
#include "timeline/ResourceTables.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A mesh of `triangles` (three corners each), positions as 4 packed floats,
// optionally through an index buffer that lists the vertices in order.
std::shared_ptr<nolvar::Mesh> triangleMesh(const std::vector<std::array<glm::vec3, 3>>& triangles, bool indexed)
{
    std::vector<glm::vec4> positions;
    for (const auto& triangle : triangles)
        for (const glm::vec3& corner : triangle)
            positions.push_back(glm::vec4(corner, 1.0f));
    auto mesh = std::make_shared<nolvar::Mesh>();
    const auto count = static_cast<int>(positions.size());
    mesh->setPositions(nolvar::makeVertexBuffer(positions.data(), GLsizeiptr(positions.size() * sizeof(glm::vec4)),
                                                GL_STATIC_DRAW),
                       0, 0, count);
    if (indexed) {
        std::vector<std::uint32_t> indices(positions.size());
        for (std::uint32_t i = 0; i < indices.size(); ++i)
            indices[i] = i;
        mesh->setIndices(nolvar::makeIndexBuffer(indices.data(), GLsizeiptr(indices.size() * sizeof(std::uint32_t))));
    }
    return mesh;
}

// A right triangle in the xy plane with legs `a` and `b`.
std::array<glm::vec3, 3> rightTriangle(float a, float b, const glm::vec3& at = glm::vec3(0.0f))
{
    return {at, at + glm::vec3(a, 0, 0), at + glm::vec3(0, b, 0)};
}

// The records `buffer` holds on the GPU.
std::vector<ParticleRecord> uploaded(const std::shared_ptr<nolvar::Buffer>& buffer)
{
    std::vector<ParticleRecord> records(static_cast<size_t>(buffer->size) / sizeof(ParticleRecord));
    glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, buffer->size, records.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return records;
}

class ParticleMeshTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        step = nolvar::Program::build(programSource(*findProgramRow(programTable(), "particle-tf")));
    }

    std::shared_ptr<ParticleMesh> cloudOn(const std::shared_ptr<nolvar::Mesh>& source)
    {
        auto cloud = std::make_shared<ParticleMesh>();
        cloud->build(source, step);
        EXPECT_NO_GL_ERROR();
        return cloud;
    }

    std::shared_ptr<nolvar::Program> step; // the show's feedback program
};

TEST_F(ParticleMeshTest, EachTriangleGetsFloorOfAreaTimes6000)
{
    struct Case {
        float a, b;   // legs of a right triangle
        int expected; // floor(a * b / 2 * 6000)
    };
    const Case cases[] = {
        {1.0f, 1.0f, 3000},          // area 1/2
        {0.25f, 0.5f, 375},          // 1/16
        {1.0f / 32, 1.0f / 32, 2},   // 1/2048: 2.93
        {1.0f / 64, 1.0f / 64, 0},   // 1/8192, below 1/6000
    };
    for (bool indexed : {false, true}) {
        std::vector<std::array<glm::vec3, 3>> triangles;
        int total = 0;
        for (const Case& c : cases) {
            triangles.push_back(rightTriangle(c.a, c.b, glm::vec3(0, 0, float(triangles.size()))));
            auto single = cloudOn(triangleMesh({triangles.back()}, indexed));
            EXPECT_EQ(single->count, c.expected) << "legs " << c.a << ", " << c.b << (indexed ? ", indexed" : "");
            total += c.expected;
        }
        EXPECT_EQ(cloudOn(triangleMesh(triangles, indexed))->count, total) << (indexed ? "indexed" : "packed");
    }
    // An indexed box with positions interleaved with normals (stride 32):
    // twelve triangles of area 1/8.
    EXPECT_EQ(cloudOn(scenetest::makeBoxMesh(glm::vec3(0.25f)))->count, 12 * 750);
}

TEST_F(ParticleMeshTest, ParticlesLieInTheirTriangleAtHomeWithSeedColourAndLife)
{
    const std::array<glm::vec3, 3> corners{glm::vec3(1, 2, 3), glm::vec3(2, 2.5f, 3), glm::vec3(1.2f, 3, 2)};
    auto cloud = cloudOn(triangleMesh({corners}, false));
    const glm::vec3 e1 = corners[1] - corners[0];
    const glm::vec3 e2 = corners[2] - corners[0];
    const glm::vec3 normal = glm::normalize(glm::cross(e1, e2));
    ASSERT_GT(cloud->count, 1000);
    ASSERT_EQ(cloud->particleRecords.size(), size_t(cloud->count));
    for (const ParticleRecord& p : cloud->particleRecords) {
        const glm::vec3 d = p.position - corners[0];
        EXPECT_NEAR(glm::dot(d, normal), 0.0f, 1e-5f);
        // Barycentric coordinates along e1 and e2 from the 2x2 normal equations.
        const float d11 = glm::dot(e1, e1), d12 = glm::dot(e1, e2), d22 = glm::dot(e2, e2);
        const float r1 = glm::dot(d, e1), r2 = glm::dot(d, e2);
        const float det = d11 * d22 - d12 * d12;
        const float a = (r1 * d22 - r2 * d12) / det;
        const float b = (r2 * d11 - r1 * d12) / det;
        EXPECT_GE(a, -1e-5f);
        EXPECT_GE(b, -1e-5f);
        EXPECT_LE(a + b, 1.0f + 1e-5f);
        EXPECT_EQ(p.home, p.position);
        EXPECT_EQ(p.color, glm::vec3(0.8f));
        EXPECT_GE(p.life, 0.0f);
        EXPECT_LE(p.life, 1.0f);
    }
    EXPECT_EQ(uploaded(cloud->geometry->getAttributeBuffer(0)).size(), size_t(cloud->count));
}

// From the generator's initial state the classic draws are 41, 18467, 6334,
// 26500, 19169, 15724, 11478, 29358: the first candidate (41, 18467) falls
// inside the triangle and 6334 is its life; the next one (26500, 19169) sums
// past 1 and is drawn again as (15724, 11478), with life 29358.
TEST_F(ParticleMeshTest, DrawsComeInCandidatePairsThenLife)
{
    DemoRandom::seed(DemoRandom::initialState);
    auto cloud = cloudOn(triangleMesh({rightTriangle(1.0f, 1.0f)}, false));
    const ParticleRecord& first = cloud->particleRecords[0];
    EXPECT_NEAR(first.position.x, 41.0 / 32767.0, 1e-6);
    EXPECT_NEAR(first.position.y, 18467.0 / 32767.0, 1e-6);
    EXPECT_NEAR(first.life, 6334.0 / 32767.0, 1e-6);
    const ParticleRecord& second = cloud->particleRecords[1];
    EXPECT_NEAR(second.position.x, 15724.0 / 32767.0, 1e-6);
    EXPECT_NEAR(second.position.y, 11478.0 / 32767.0, 1e-6);
    EXPECT_NEAR(second.life, 29358.0 / 32767.0, 1e-6);
}

TEST_F(ParticleMeshTest, TooSmallOrEmptySourcesGiveNoParticles)
{
    const std::shared_ptr<nolvar::Mesh> sources[] = {
        triangleMesh({rightTriangle(0.01f, 0.01f), rightTriangle(0.015f, 0.02f)}, false), // 1/20000, 3/20000
        triangleMesh({rightTriangle(0.01f, 0.01f)}, true),
        std::make_shared<nolvar::Mesh>(), // nothing at all
    };
    for (const auto& source : sources) {
        auto cloud = cloudOn(source);
        EXPECT_EQ(cloud->count, 0);
        EXPECT_TRUE(cloud->particleRecords.empty());
        EXPECT_EQ(cloud->geometry->getAttributeBuffer(0)->size, 0);
        EXPECT_EQ(cloud->otherGeometry->getAttributeBuffer(0)->size, 0);
        cloud->update(0.1f);
        cloud->draw();
        EXPECT_NO_GL_ERROR();
    }
}

TEST_F(ParticleMeshTest, TrianglesIndexingPastThePositionsAreSkipped)
{
    auto source = triangleMesh({rightTriangle(1.0f, 1.0f), rightTriangle(0.5f, 1.0f)}, false);
    const std::uint32_t indices[] = {0, 1, 2, 3, 4, 99};
    source->setIndices(nolvar::makeIndexBuffer(indices, sizeof(indices)));
    testing::internal::CaptureStderr();
    auto cloud = cloudOn(source);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cloud->count, 3000);
    EXPECT_NE(report.find("ParticleMesh::build: 1 of 2 source triangles"), std::string::npos) << report;
}

TEST_F(ParticleMeshTest, FeedbackStepRewritesTheRecordIntoTheOtherBuffer)
{
    auto cloud = cloudOn(triangleMesh({rightTriangle(1.0f, 1.0f)}, false));
    ASSERT_TRUE(cloud->feedbackProgram->linked);
    const auto before = cloud->geometry;
    const float dt = 0.5f;
    cloud->update(dt);
    EXPECT_NO_GL_ERROR();
    ASSERT_EQ(cloud->otherGeometry, before) << "the step did not swap the geometries";
    const auto after = uploaded(cloud->geometry->getAttributeBuffer(0));
    ASSERT_EQ(after.size(), cloud->particleRecords.size());
    int moved = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        const ParticleRecord& seeded = cloud->particleRecords[i];
        const ParticleRecord& now = after[i];
        EXPECT_EQ(now.home, seeded.home) << "particle " << i;
        EXPECT_EQ(now.color, seeded.color) << "particle " << i;
        // Each particle's own pace lies between 0.22 and 0.45 lives a second.
        const float advanced = now.life - seeded.life + (now.life < seeded.life ? 1.0f : 0.0f);
        EXPECT_GE(advanced, 0.22f * dt - 1e-4f) << "particle " << i;
        EXPECT_LE(advanced, 0.45f * dt + 1e-4f) << "particle " << i;
        if (now.life < seeded.life) {
            EXPECT_EQ(now.position, now.home) << "particle " << i << " wrapped its life but was not born again";
        }
        // No particle drifts faster than 0.6 mesh units a second.
        EXPECT_LT(glm::distance(now.position, now.home), 0.6f * dt) << "particle " << i;
        moved += now.position != seeded.position;
    }
    EXPECT_GT(moved, int(after.size()) / 2);
    // The buffer drawn before the step still holds the seeded state.
    const auto untouched = uploaded(before->getAttributeBuffer(0));
    EXPECT_EQ(untouched.front().position, cloud->particleRecords.front().position);
}

TEST_F(ParticleMeshTest, RestartPutsEveryParticleBackAsSeeded)
{
    auto cloud = cloudOn(triangleMesh({rightTriangle(0.5f, 0.5f)}, false));
    for (int i = 0; i < 5; ++i)
        cloud->update(0.3f);
    cloud->restart();
    EXPECT_NO_GL_ERROR();
    for (const auto& geometry : {cloud->geometry, cloud->otherGeometry}) {
        const auto records = uploaded(geometry->getAttributeBuffer(0));
        ASSERT_EQ(records.size(), cloud->particleRecords.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].position, cloud->particleRecords[i].position);
            EXPECT_EQ(records[i].life, cloud->particleRecords[i].life);
        }
    }
}

} // namespace
