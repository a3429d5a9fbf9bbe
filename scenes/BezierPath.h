// A path of cubic Bézier segments, evaluated with one global parameter u in
// [0, 1] over all segments, and the lower-degree segments its derivatives
// are made of. With n segments, u·n splits into a segment index k and a
// fraction t inside it; u below 0 evaluates the path's start and u at or past
// 1 its end, so callers may overshoot either way. The growing tubes of the
// greetings scene are built along such paths.
#pragma once

#include <glm/vec3.hpp>

#include <array>
#include <span>
#include <vector>

// Where a global parameter falls: segment `index` at local `t` in [0, 1].
struct SegmentPoint {
    std::size_t index = 0;
    float t = 0.0f;
};

// Segment and local parameter of `u` on a path of `segmentCount` segments
// (at least one): segment 0 at t = 0 for u·n < 0, the last segment at t = 1
// for u·n >= n, otherwise floor(u·n) and its fraction.
SegmentPoint locateOnPath(float u, std::size_t segmentCount);

// (1−t)³P0 + 3t(1−t)²P1 + 3t²(1−t)P2 + t³P3.
struct CubicSegment {
    std::array<glm::vec3, 4> points;

    glm::vec3 evaluate(float t) const;
};

// (1−t)²Q0 + 2t(1−t)Q1 + t²Q2: the derivative of a cubic segment.
struct QuadraticSegment {
    std::array<glm::vec3, 3> points;

    glm::vec3 evaluate(float t) const;
};

// (1−t)L0 + tL1: the derivative of a quadratic segment.
struct LinearSegment {
    std::array<glm::vec3, 2> points;

    glm::vec3 evaluate(float t) const;
};

// Derivative of `segment` with respect to its local t: 3(P1−P0), 3(P2−P1), 3(P3−P2).
QuadraticSegment derivativeOf(const CubicSegment& segment);
// Derivative of `segment` with respect to its local t: 2(Q1−Q0), 2(Q2−Q1).
LinearSegment derivativeOf(const QuadraticSegment& segment);

// Evaluates a list of segments of one degree with the global-parameter rule.
// An empty list evaluates to the origin.
template <typename Segment>
glm::vec3 evaluatePath(std::span<const Segment> segments, float u)
{
    if (segments.empty())
        return glm::vec3(0.0f);
    const SegmentPoint at = locateOnPath(u, segments.size());
    return segments[at.index].evaluate(at.t);
}

// Consecutive cubic segments; each starts where the previous one ends.
struct BezierPath {
    std::vector<CubicSegment> segments;

    // The point at global parameter `u` (the origin for a path without segments).
    glm::vec3 evaluate(float u) const { return evaluatePath<CubicSegment>(segments, u); }
};
