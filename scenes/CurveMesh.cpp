// Sampling a path into moving frames, and regrowing the tube's vertices.
#include "scenes/CurveMesh.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

namespace {

// Below this squared length a direction is taken as undefined.
constexpr float degenerateLength2 = 1e-20f;

glm::vec3 normalizeOr(const glm::vec3& v, const glm::vec3& fallback)
{
    const float length2 = glm::dot(v, v);
    return length2 > degenerateLength2 ? v / std::sqrt(length2) : fallback;
}

// Some unit vector perpendicular to the unit vector `t`.
glm::vec3 anyPerpendicular(const glm::vec3& t)
{
    const glm::vec3 axis = std::abs(t.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    return glm::normalize(glm::cross(t, axis));
}

} // namespace

void CurveMesh::build(const BezierPath& path)
{
    segments = path.segments;
    derivative.clear();
    for (const CubicSegment& segment : segments)
        derivative.push_back(derivativeOf(segment));
    sampleFrames();
    if (segments.empty())
        std::cerr << "CurveMesh::build: a path without segments gives no tube" << std::endl;
    const int vertexCount = pieceCount() * verticesPerPiece;
    const auto bytes = static_cast<GLsizeiptr>(vertexCount) * static_cast<GLsizeiptr>(sizeof(glm::vec4));
    positionBuffer = nolvar::makeVertexBuffer(nullptr, bytes, GL_DYNAMIC_DRAW);
    normalBuffer = nolvar::makeVertexBuffer(nullptr, bytes, GL_DYNAMIC_DRAW);
    setPositions(positionBuffer, 0, 0, vertexCount);
    setNormals(normalBuffer, 0, 0);
}

glm::vec3 CurveMesh::secondDerivativeAt(float u) const
{
    if (derivative.empty())
        return glm::vec3(0.0f);
    const SegmentPoint at = locateOnPath(u, derivative.size());
    return derivativeOf(derivative[at.index]).evaluate(at.t);
}

// Frames follow the path without twisting more than it turns: the first
// normal points along the curvature, each later one is the previous
// binormal crossed with the new tangent. Where the path is straight at its
// start (no curvature) any perpendicular serves, and where the derivative
// vanishes the previous tangent is kept, so no frame is ever NaN.
void CurveMesh::sampleFrames()
{
    positions.clear();
    tangents.clear();
    normals.clear();
    binormals.clear();
    if (segments.empty())
        return;
    const int sampleCount = samplesPerSegment * static_cast<int>(segments.size());
    glm::vec3 tangent = normalizeOr(segments.front().points[3] - segments.front().points[0], {1.0f, 0.0f, 0.0f});
    for (int i = 0; i < sampleCount; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(sampleCount - 1);
        tangent = normalizeOr(evaluatePath<QuadraticSegment>(derivative, u), tangent);
        glm::vec3 normal;
        if (i == 0) {
            const glm::vec3 curvature = secondDerivativeAt(u);
            normal = normalizeOr(curvature - tangent * glm::dot(tangent, curvature), anyPerpendicular(tangent));
        } else {
            normal = normalizeOr(glm::cross(binormals.back(), tangent), anyPerpendicular(tangent));
        }
        positions.push_back(evaluatePath<CubicSegment>(segments, u));
        tangents.push_back(tangent);
        normals.push_back(normal);
        binormals.push_back(glm::normalize(glm::cross(tangent, normal)));
    }
}

CurveMesh::Frame CurveMesh::sampleFrame(int i) const
{
    return {positions[i], normals[i], binormals[i]};
}

CurveMesh::Frame CurveMesh::tipFrame(float u, int startSample) const
{
    const glm::vec3 tangent = normalizeOr(evaluatePath<QuadraticSegment>(derivative, u), tangents[startSample]);
    const glm::vec3 normal = normalizeOr(glm::cross(binormals[startSample], tangent), anyPerpendicular(tangent));
    return {evaluatePath<CubicSegment>(segments, u), normal, glm::normalize(glm::cross(tangent, normal))};
}

// Four sides of one piece, two triangles each: +N, −N, −B, +B. Each corner
// takes the direction from the axis through it as its normal, so the light
// rolls round the square tube as round a rounded one instead of breaking
// into four flat facets.
void CurveMesh::writePiece(const Frame& start, const Frame& end, glm::vec4* positionOut,
                           glm::vec4* normalOut) const
{
    const float r = halfSide;
    const glm::vec3 a = start.position - r * start.binormal - r * start.normal;
    const glm::vec3 b = start.position + r * start.binormal - r * start.normal;
    const glm::vec3 c = start.position - r * start.binormal + r * start.normal;
    const glm::vec3 d = start.position + r * start.binormal + r * start.normal;
    const glm::vec3 a1 = end.position - r * end.binormal - r * end.normal;
    const glm::vec3 b1 = end.position + r * end.binormal - r * end.normal;
    const glm::vec3 c1 = end.position - r * end.binormal + r * end.normal;
    const glm::vec3 d1 = end.position + r * end.binormal + r * end.normal;
    const float diagonal = 0.70710678f; // 1 / sqrt(2)
    const glm::vec3 na = diagonal * (-start.binormal - start.normal);
    const glm::vec3 nb = diagonal * (start.binormal - start.normal);
    const glm::vec3 nc = diagonal * (-start.binormal + start.normal);
    const glm::vec3 nd = diagonal * (start.binormal + start.normal);
    const glm::vec3 na1 = diagonal * (-end.binormal - end.normal);
    const glm::vec3 nb1 = diagonal * (end.binormal - end.normal);
    const glm::vec3 nc1 = diagonal * (-end.binormal + end.normal);
    const glm::vec3 nd1 = diagonal * (end.binormal + end.normal);
    struct Corner {
        glm::vec3 position;
        glm::vec3 normal;
    };
    const Corner corners[verticesPerPiece] = {
        {c, nc}, {d, nd}, {d1, nd1}, {c, nc}, {d1, nd1}, {c1, nc1},       // side +N
        {a, na}, {b, nb}, {b1, nb1}, {a, na}, {b1, nb1}, {a1, na1},       // side −N
        {a1, na1}, {a, na}, {c, nc}, {a1, na1}, {c, nc}, {c1, nc1},       // side −B
        {b, nb}, {b1, nb1}, {d1, nd1}, {b, nb}, {d1, nd1}, {d, nd},       // side +B
    };
    for (const Corner& corner : corners) {
        *positionOut++ = glm::vec4(corner.position, 1.0f);
        *normalOut++ = glm::vec4(corner.normal, 0.0f);
    }
}

void CurveMesh::grow(float fraction)
{
    if (!(fraction <= 1.0f) || pieceCount() == 0)
        return;
    const int n = pieceCount();
    float whole = 0.0f;
    const float f = std::modf(static_cast<float>(n) * std::max(fraction, 0.0f), &whole);
    const int grown = static_cast<int>(whole);
    const int pieces = grown < n ? grown + 1 : grown;

    auto* positionOut = static_cast<glm::vec4*>(positionBuffer->map(GL_WRITE_ONLY));
    auto* normalOut = static_cast<glm::vec4*>(normalBuffer->map(GL_WRITE_ONLY));
    for (int i = 0; i < pieces; ++i) {
        const Frame start = sampleFrame(i);
        const bool fromSamples = i + 1 < pieces || i + 1 == n;
        const Frame end = fromSamples ? sampleFrame(i + 1)
                                      : tipFrame((static_cast<float>(i) + f) / static_cast<float>(n), i);
        writePiece(start, end, positionOut + i * verticesPerPiece, normalOut + i * verticesPerPiece);
    }
    const std::size_t tailBytes = static_cast<std::size_t>(n - pieces) * verticesPerPiece * sizeof(glm::vec4);
    std::memset(positionOut + pieces * verticesPerPiece, 0, tailBytes);
    std::memset(normalOut + pieces * verticesPerPiece, 0, tailBytes);
    normalBuffer->unmap();
    positionBuffer->bind();
    positionBuffer->unmap();
    nolvar::Buffer::unbindTarget(GL_ARRAY_BUFFER);
}
