// A point cloud scattered over the surface of another mesh, drawn by the
// forward renderer like any mesh (as GL_POINTS; the scene's effect turns
// them into sprites) and moved on the GPU. `build` seeds 6000 particles per
// square unit of each source triangle (in the source's own space, so the
// cloud hangs on whatever node carried the source), uniformly over the
// triangle; `update` advances them with one transform-feedback step from
// one geometry into the other (ping-pong), after which `geometry` holds the
// state just written.
//
// A particle is 40 bytes of floats: position (location 0, 3 floats), its
// home on the surface (location 1, 3 floats; the seeded position), colour
// (location 2, 3 floats) and life (location 3, 1 float, 0..1). The
// feedback program (the row "particle-tf", particle-tf_vert) writes the same
// record back as "out_Position", "out_Normal", "out_Color", "out_Life"; every
// cloud steps with the one program it is handed.
//
// Seeding draws from the show's random generator (scenes/Random.h): two
// draws per candidate point inside the triangle's parallelogram until one
// falls in the triangle, then one for the life.
#pragma once

#include "engine/gpu/Mesh.h"

#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace nolvar {
class FeedbackObject;
class Program;
} // namespace nolvar

// One particle as the GPU stores it.
struct ParticleRecord {
    glm::vec3 position; // mesh space
    glm::vec3 home;     // mesh space: where it was seeded
    glm::vec3 color;    // linear RGB
    float life;         // 0..1
};
static_assert(sizeof(ParticleRecord) == 40, "the particle vertex layout is 40 bytes");

class ParticleMesh : public nolvar::Mesh {
public:
    static constexpr float particlesPerUnitArea = 6000.0f; // per square unit of source surface

    int count = 0;                                      // particles
    std::vector<ParticleRecord> particleRecords;        // as seeded, kept after upload
    std::shared_ptr<nolvar::Geometry> otherGeometry;    // the other half of the ping-pong
    std::shared_ptr<nolvar::Program> feedbackProgram;   // writes the four outputs, interleaved
    std::shared_ptr<nolvar::FeedbackObject> feedback;

    ParticleMesh() = default;
    ~ParticleMesh() override;

    // Seeds the particles over the triangles of `source` (indexed or not),
    // creates both buffers, geometries and the feedback object, and steps
    // with `stepProgram` (may be empty or unlinked: the particles stay put).
    // A source without triangles, or with triangles all smaller than 1/6000
    // square units, gives zero particles and empty buffers; a triangle whose
    // indices point past the positions is skipped and reported once.
    void build(const std::shared_ptr<nolvar::Mesh>& source, std::shared_ptr<nolvar::Program> stepProgram);

    // One simulation step of `dt` seconds: swaps the geometries and captures
    // the step from the previous one into the new `geometry`. Nothing to do
    // without particles.
    void update(float dt);

    // Puts every particle back as it was seeded, in both geometries.
    void restart();

private:
    void seed(const nolvar::Mesh& source);
    void makeGeometries();
};
