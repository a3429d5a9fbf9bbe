// The burn scene's lamp sees the warehouse through a cube of six distance
// images, 2048 x 2048 texels each: far too many to draw every frame on a
// software renderer, while from one frame to the next only the turning fan
// and the swinging pendant move, and they cover a few patches of one face.
// `LampCubeDamage` works out which texels of which faces may have changed
// since they were last drawn: every face when the lamp, its reach or the
// list of actors changed, else the rectangle around each moved actor's box
// where it was and where it is now. Drawing just those rectangles (depth
// test and all) leaves the cube exactly as drawing every face would.
//
// The faces and their views follow GL's sampling of cube maps: face i looks
// along `cubeFaces[i].direction` with `cubeFaces[i].up` as its up vector.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <memory>
#include <vector>

namespace nolvar {
class Geometry;
class MeshActor;
} // namespace nolvar

struct CubeFace {
    glm::vec3 direction;
    glm::vec3 up;
};

// The actor's geometry with its box brought up to date with its vertices.
const nolvar::Geometry& boundedGeometry(const nolvar::MeshActor& actor);

// The faces in GL's order +X, -X, +Y, -Y, +Z, -Z.
extern const std::array<CubeFace, 6> cubeFaces;

// The view from `eye` into face `face` (0..5).
glm::mat4 cubeFaceView(const glm::vec3& eye, int face);
// The projection of every face: 90 degrees square from `near` to `range`.
glm::mat4 cubeFaceProjection(float near, float range);

// Texels [x0, x1) x [y0, y1) of a face, rows from the bottom.
struct TexelRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long area() const { return empty() ? 0 : static_cast<long>(x1 - x0) * (y1 - y0); }
    // Grows this rectangle to hold `other` as well.
    void add(const TexelRect& other);
};

class LampCubeDamage {
public:
    using Rects = std::array<TexelRect, 6>;

    // Faces of `faceSize` texels square, drawn from `near` world units on.
    LampCubeDamage(int faceSize, float near) : faceSize(faceSize), near(near) {}

    // The texels of each face to draw for a lamp at `lamp` (world space)
    // reaching `range` world units, with the actors at their current world
    // matrices; records that state as drawn.
    Rects update(const glm::vec3& lamp, float range, const std::vector<std::shared_ptr<nolvar::MeshActor>>& actors);

    // Every face is drawn whole at the next update.
    void invalidate() { drawn = false; }

private:
    struct Drawn {
        const nolvar::MeshActor* actor; // identity only
        glm::mat4 world;                // node world matrix when last drawn
        int vertexSerial;               // position buffer upload serial when last drawn
    };

    Rects everything() const;
    // Where an actor's box at `world` lands in face `face`; empty when it
    // shows there not at all.
    TexelRect footprint(const nolvar::MeshActor& actor, const glm::mat4& world, int face) const;

    int faceSize; // texels
    float near;   // world units
    bool drawn = false;
    glm::vec3 lamp{0.0f}; // world space, when last drawn
    float range = 0.0f;   // world units, when last drawn
    std::vector<Drawn> actors;
};
