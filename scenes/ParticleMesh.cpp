// Seeding particles over a mesh's surface, and their transform-feedback step.
#include "scenes/ParticleMesh.h"

#include "engine/gpu/FeedbackObject.h"
#include "engine/gpu/Program.h"
#include "scenes/Random.h"

#include <glm/geometric.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <utility>

namespace {

constexpr GLsizei recordBytes = sizeof(ParticleRecord);
const glm::vec3 seedColor(0.8f, 0.8f, 0.8f);

// The CPU copies of a source mesh's positions and (when it is indexed) its
// 32-bit indices, mapped for reading while the object lives.
class SourceTriangles {
public:
    explicit SourceTriangles(const nolvar::Geometry& geometry)
        : positionBuffer(geometry.positionBuffer), positionAttribute(geometry.positionAttribute)
    {
        if (geometry.indexCount != 0 && geometry.indexCount != -1 && geometry.indexBuffer) {
            indexBuffer = geometry.indexBuffer;
            indices = static_cast<const std::uint32_t*>(indexBuffer->map(GL_READ_ONLY));
            indexCount = static_cast<std::size_t>(indexBuffer->size) / sizeof(std::uint32_t);
            triangleCount = std::min<std::size_t>(static_cast<std::size_t>(geometry.indexCount), indexCount) / 3;
        } else if (geometry.vertexCount > 0) {
            triangleCount = static_cast<std::size_t>(geometry.vertexCount) / 3;
        }
        if (positionBuffer)
            positions = static_cast<const std::byte*>(positionBuffer->map(GL_READ_ONLY));
        if (!positions)
            triangleCount = 0;
    }

    ~SourceTriangles()
    {
        if (indexBuffer) {
            indexBuffer->unmap();
            nolvar::Buffer::unbindTarget(GL_ELEMENT_ARRAY_BUFFER);
        }
        if (positionBuffer) {
            positionBuffer->unmap();
            nolvar::Buffer::unbindTarget(GL_ARRAY_BUFFER);
        }
    }

    SourceTriangles(const SourceTriangles&) = delete;
    SourceTriangles& operator=(const SourceTriangles&) = delete;

    std::size_t count() const { return triangleCount; }

    // The corners of triangle `k`, untransformed; false when one of them
    // lies outside the position data.
    bool corners(std::size_t k, std::array<glm::vec3, 3>& out) const
    {
        const nolvar::AttributeIterator reader(positions, positionAttribute);
        for (std::size_t corner = 0; corner < 3; ++corner) {
            const std::size_t vertex = indices ? indices[3 * k + corner] : 3 * k + corner;
            if (!reader.fits(vertex, 3 * sizeof(float), static_cast<std::size_t>(positionBuffer->size)))
                return false;
            out[corner] = {reader.read<float>(vertex, 0), reader.read<float>(vertex, 1), reader.read<float>(vertex, 2)};
        }
        return true;
    }

private:
    std::shared_ptr<nolvar::Buffer> positionBuffer;
    std::shared_ptr<nolvar::IndexBuffer> indexBuffer;
    nolvar::VertexAttribute positionAttribute;
    const std::byte* positions = nullptr;
    const std::uint32_t* indices = nullptr;
    std::size_t indexCount = 0;
    std::size_t triangleCount = 0;
};

// Appends floor(area · 6000) particles spread uniformly over the triangle.
void seedTriangle(const std::array<glm::vec3, 3>& c, std::vector<ParticleRecord>& records)
{
    const glm::vec3 e1 = c[1] - c[0];
    const glm::vec3 e2 = c[2] - c[0];
    const float area = glm::length(glm::cross(e1, e2)) * 0.5f;
    const auto particles = static_cast<long>(std::floor(area * ParticleMesh::particlesPerUnitArea));
    for (long i = 0; i < particles; ++i) {
        const auto [a, b] = DemoRandom::triangleWeights();
        const glm::vec3 position = c[0] + a * e1 + b * e2;
        records.push_back({position, position, seedColor, static_cast<float>(DemoRandom::unit())});
    }
}

// Declares the four particle attributes over `buffer` and draws every
// particle as a point.
void declareParticles(nolvar::Geometry& geometry, const std::shared_ptr<nolvar::VertexBuffer>& buffer, int count)
{
    geometry.setVertices({0, 3, GL_FLOAT, false, recordBytes, 0, 0}, count, true, buffer);
    geometry.setAttribute({1, 3, GL_FLOAT, false, recordBytes, 12, 0}, buffer);
    geometry.setAttribute({2, 3, GL_FLOAT, false, recordBytes, 24, 0}, buffer);
    geometry.setAttribute({3, 1, GL_FLOAT, false, recordBytes, 36, 0}, buffer);
    geometry.drawCall = nolvar::DrawCall{GL_POINTS, 0, count, 1, nullptr};
}

} // namespace

ParticleMesh::~ParticleMesh() = default;

void ParticleMesh::build(const std::shared_ptr<nolvar::Mesh>& source, std::shared_ptr<nolvar::Program> stepProgram)
{
    seed(*source);
    makeGeometries();
    feedbackProgram = std::move(stepProgram);
    feedback = std::make_shared<nolvar::FeedbackObject>();
}

void ParticleMesh::seed(const nolvar::Mesh& source)
{
    particleRecords.clear();
    const SourceTriangles triangles(*source.geometry);
    std::size_t skipped = 0;
    std::array<glm::vec3, 3> corners;
    for (std::size_t k = 0; k < triangles.count(); ++k) {
        if (triangles.corners(k, corners))
            seedTriangle(corners, particleRecords);
        else
            ++skipped;
    }
    if (skipped > 0)
        std::cerr << "ParticleMesh::build: " << skipped << " of " << triangles.count()
                  << " source triangles index past the positions and get no particles" << std::endl;
    count = static_cast<int>(particleRecords.size());
}

void ParticleMesh::makeGeometries()
{
    const auto bytes = static_cast<GLsizeiptr>(particleRecords.size() * sizeof(ParticleRecord));
    auto first = nolvar::makeVertexBuffer(particleRecords.data(), bytes, GL_STREAM_COPY);
    auto second = nolvar::makeVertexBuffer(particleRecords.data(), bytes, GL_STREAM_COPY);
    declareParticles(*geometry, first, count);
    otherGeometry = std::make_shared<nolvar::Geometry>();
    declareParticles(*otherGeometry, second, count);
    // The feedback steps write both buffers on the GPU, and a restart uploads
    // `particleRecords` again, so neither buffer needs a CPU copy beyond the
    // bounds of the seeded cloud.
    for (const auto& half : {geometry, otherGeometry}) {
        half->updateBounds();
        half->getAttributeBuffer(0)->dropCopy();
    }
}

void ParticleMesh::restart()
{
    const auto bytes = static_cast<GLsizeiptr>(particleRecords.size() * sizeof(ParticleRecord));
    for (const auto& half : {geometry, otherGeometry}) {
        const auto buffer = half->getAttributeBuffer(0);
        buffer->bind();
        buffer->setData(particleRecords.data(), bytes);
    }
    nolvar::Buffer::unbindTarget(GL_ARRAY_BUFFER);
}

// The step reads the geometry drawn last frame and writes the one drawn
// next, so the two buffers never alias. Without a working feedback program
// (already reported) the particles stay where they were seeded.
void ParticleMesh::update(float dt)
{
    if (count == 0 || !feedbackProgram || !feedbackProgram->linked)
        return;
    std::swap(geometry, otherGeometry);
    feedbackProgram->bind();
    feedbackProgram->setUniform("dt", dt);
    glEnable(GL_RASTERIZER_DISCARD);
    feedback->bind();
    nolvar::FeedbackObject::bindBufferBase(0, geometry->getAttributeBuffer(0));
    glBeginTransformFeedback(GL_POINTS);
    otherGeometry->draw();
    glEndTransformFeedback();
    feedback->unbind();
    glDisable(GL_RASTERIZER_DISCARD);
    nolvar::Program::unbind();
}
