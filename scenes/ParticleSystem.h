// The two point-sprite particle systems that scenes draw over their image,
// with one vertex layout and one drawing program ("psystem").
//
// `ParticleSystem` simulates a small box of particles on the CPU: each starts
// at a random point of the box with a random constant acceleration, and is
// re-spawned when the sum over the axes of (max - p) * (p - min) turns
// negative (a sum test, not a per-axis one). Its vertex buffer is rewritten,
// orphaned first, every update. Used by the intro and cubes scenes.
//
// `MyParticleSystem` seeds 500000 particles on the triangles of the
// "humanoid" mesh and advances them on the GPU: each update is one transform-
// feedback draw from one buffer into the other (ping-pong), and nothing is
// read back. Its sprites add their light to the picture (a figure made of
// light); the box particles are blended over it. Used by the room scene.
//
// Random draws come from `DemoRandom` in a fixed order (see each `init`), so
// the generator's state fixes which particles a system makes.
//
// Missing data draws nothing instead of failing: without the "particle"
// texture or a linked "psystem" program neither system draws, and a
// humanoid that did not load, or whose first mesh has no whole triangle,
// leaves `MyParticleSystem` empty. Each says so once, in `init`.
#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace nolvar {
class Camera;
class Effect;
class FeedbackObject;
class FrameBuffer;
class Mesh;
class Program;
class Scene;
class Texture;
} // namespace nolvar

// Attribute locations and byte offsets of the particle vertex. The GPU state
// of `MyParticleSystem` is the whole 64-byte record; `ParticleSystem` writes
// the first 48 bytes of it per vertex.
namespace particleVertex {
inline constexpr int positionOffset = 0;         // location 0, 4 floats (x, y, z, 1)
inline constexpr int colorOffset = 16;           // location 1, 4 floats RGBA
inline constexpr int velocityOffset = 32;        // location 2, 3 floats
inline constexpr int lifeOffset = 44;            // location 3, 1 float
inline constexpr int initialPositionOffset = 48; // location 4, 4 floats (MyParticleSystem only)
inline constexpr int shortStride = 48;           // bytes per ParticleSystem vertex
inline constexpr int fullStride = 64;            // bytes per MyParticleSystem vertex
inline constexpr int fullFloats = fullStride / 4;
} // namespace particleVertex

class ParticleSystem {
public:
    // CPU state of one particle.
    struct Particle {
        glm::vec3 position{0.0f};
        glm::vec3 velocity{0.0f};
        glm::vec3 acceleration{0.0f};
    };

    // Stores the box; 1000 particles, white, size 0.1.
    ParticleSystem(const glm::vec3& boundsMin, const glm::vec3& boundsMax);

    // Spawns the particles (six draws each: position z, y, x, then
    // acceleration z, y, x as signed units), creates the stream vertex
    // buffer, the point mesh and the sprite effect. Always true.
    bool init();
    // velocity += dt * acceleration, position += dt * velocity; re-spawns
    // the particles that fail the box test; rewrites the vertex buffer.
    void update(float dt);
    // Draws every particle into `target` seen by `camera` (positions are
    // world positions), with "size" = `size`, unlit.
    void render(const std::shared_ptr<nolvar::Camera>& camera, const std::shared_ptr<nolvar::FrameBuffer>& target);

    // True when a particle at `position` counts as inside the box: the sum
    // over the axes of (max - p) * (p - min) is not negative.
    bool insideBox(const glm::vec3& position) const;

    glm::vec3 boundsMin;
    glm::vec3 boundsMax;
    std::uint32_t count = 1000; // may change between construction and init
    std::vector<Particle> particleRecords;
    std::shared_ptr<nolvar::Mesh> mesh;
    std::shared_ptr<nolvar::Effect> effect;   // empty when the texture or program is missing
    std::shared_ptr<nolvar::Texture> texture; // the "particle" texture
    glm::vec4 color{1.0f};                    // written into every vertex
    float size = 0.1f;                        // sprite side, world units

private:
    void spawn(Particle& particle);
};

class MyParticleSystem {
public:
    // `boundsMin` and `boundsMax` are stored and not used; 500000 particles,
    // white, size 0.1.
    MyParticleSystem(const glm::vec3& boundsMin, const glm::vec3& boundsMax);
    virtual ~MyParticleSystem() = default;

    // Seeds the particles on the "humanoid" mesh: particle i on triangle
    // i mod T, barycentric weights a, b drawn (a first) until a + b <= 1,
    // then life = 0.1..1 from one more draw. Creates both buffers and
    // meshes, the feedback program, the sprite effect and the feedback
    // object. Always true.
    virtual bool init();
    // One transform-feedback step: the mesh written last becomes the source
    // and the other one is written, with "dt" = `dt` and "t" = `t`.
    void update(float dt, float t);
    // Draws the mesh written last, lit from the world point (1, 8, 4).
    void render(const std::shared_ptr<nolvar::Camera>& camera, const std::shared_ptr<nolvar::FrameBuffer>& target);
    // Puts every particle back where `init` seeded it: both buffers upload
    // the seeded records again (the buffers keep no CPU copy: the feedback
    // steps write only GL memory). No random draws.
    void reset();

    // Seeds `count` particle records (particleVertex layout, 16 floats
    // each) on the first mesh actor of `humanoid`, drawing from DemoRandom;
    // empty when `humanoid` is empty or its first mesh has no whole
    // triangle. `color` is the colour of meshes without a colour buffer.
    static std::vector<float> seedOnMesh(const nolvar::Scene* humanoid, std::uint32_t count,
                                         const glm::vec4& color);

    glm::vec3 boundsMin;
    glm::vec3 boundsMax;
    std::uint32_t count = 500000;
    std::vector<float> seeded; // the records `init` seeded, which `reset` uploads again
    std::shared_ptr<nolvar::Mesh> sourceMesh; // the state the next update reads
    std::shared_ptr<nolvar::Mesh> resultMesh; // the state the last update wrote; drawn by render
    std::shared_ptr<nolvar::Program> feedbackProgram;
    std::shared_ptr<nolvar::Effect> effect;
    std::shared_ptr<nolvar::Texture> texture;
    std::shared_ptr<nolvar::FeedbackObject> feedback;
    glm::vec4 color{1.0f}; // "color"
    float size = 0.1f;     // "size", sprite side in world units
};
