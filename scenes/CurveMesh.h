// A thin square tube that grows along a Bézier path, drawn by the forward
// renderer like any mesh (positions at location 0, normals at 1, the
// caller's material). `build` samples the path 16 times per segment and
// fixes a moving frame (tangent, normal, binormal) at every sample; `grow`
// then rewrites the tube's vertices for a grown fraction of the path from
// those frames, so growing costs one path evaluation for the tip and a
// linear pass over the grown pieces, with no frame propagation per frame.
//
// Each piece between two samples is four quads (24 vertices, no shared
// vertices, no end caps). Pieces beyond the tip are degenerate (all zero),
// so the geometry always draws every piece.
#pragma once

#include "engine/gpu/Mesh.h"
#include "scenes/BezierPath.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <vector>

class CurveMesh : public nolvar::Mesh {
public:
    static constexpr int samplesPerSegment = 16;
    static constexpr int verticesPerPiece = 24;
    static constexpr float halfSide = 0.05f; // world units: half the tube's side

    std::vector<CubicSegment> segments;       // copy of the path
    std::vector<QuadraticSegment> derivative; // per segment, its first derivative
    std::vector<glm::vec3> positions;         // path samples at u = i / (S − 1)
    std::vector<glm::vec3> tangents;          // unit tangents at the samples
    std::vector<glm::vec3> normals;           // unit frame normals at the samples
    std::vector<glm::vec3> binormals;         // unit frame binormals at the samples

    CurveMesh() = default;
    ~CurveMesh() override = default;

    // Samples `path` (16·n samples for n segments) with their frames and
    // allocates the position and normal buffers of all pieces, zero-filled.
    // A path without segments gives a tube with nothing to draw.
    void build(const BezierPath& path);

    // Rewrites the vertices for the first `fraction` (0..1) of the path and
    // uploads both buffers whole: every piece up to the tip from the
    // precomputed frames, the piece holding the tip from a frame evaluated
    // there, the rest degenerate. A fraction above 1 (or NaN) changes
    // nothing, so a tube stays as it was once its clock has run out; a
    // negative one grows it as 0 does (one zero-length piece).
    void grow(float fraction);

    // Pieces of the tube: samples − 1 (0 before `build`).
    int pieceCount() const { return static_cast<int>(positions.size()) > 1 ? int(positions.size()) - 1 : 0; }

private:
    struct Frame {
        glm::vec3 position;
        glm::vec3 normal;
        glm::vec3 binormal;
    };

    glm::vec3 secondDerivativeAt(float u) const;
    void sampleFrames();
    Frame sampleFrame(int i) const;
    // The frame at `u` inside the piece that starts at sample `startSample`,
    // its normal carried over from that sample's binormal.
    Frame tipFrame(float u, int startSample) const;
    void writePiece(const Frame& start, const Frame& end, glm::vec4* positionOut, glm::vec4* normalOut) const;

    std::shared_ptr<nolvar::VertexBuffer> positionBuffer; // vec4 per vertex, w = 1
    std::shared_ptr<nolvar::VertexBuffer> normalBuffer;   // vec4 per vertex, w = 0
};
