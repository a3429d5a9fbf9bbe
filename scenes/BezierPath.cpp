// Bézier segment evaluation and the global-parameter rule of paths.
#include "scenes/BezierPath.h"

#include <cmath>

SegmentPoint locateOnPath(float u, std::size_t segmentCount)
{
    const float scaled = u * static_cast<float>(segmentCount);
    // Tested on the product rather than on the integer part: a u just below 0
    // has integer part 0 (as -0) and would otherwise extrapolate segment 0 to
    // a negative t.
    if (!(scaled >= 0.0f))
        return {0, 0.0f};
    if (scaled >= static_cast<float>(segmentCount))
        return {segmentCount - 1, 1.0f};
    float whole = 0.0f;
    const float fraction = std::modf(scaled, &whole);
    return {static_cast<std::size_t>(whole), fraction};
}

glm::vec3 CubicSegment::evaluate(float t) const
{
    const float s = 1.0f - t;
    return s * s * s * points[0] + 3.0f * t * s * s * points[1] + 3.0f * t * t * s * points[2] +
           t * t * t * points[3];
}

glm::vec3 QuadraticSegment::evaluate(float t) const
{
    const float s = 1.0f - t;
    return s * s * points[0] + 2.0f * t * s * points[1] + t * t * points[2];
}

glm::vec3 LinearSegment::evaluate(float t) const
{
    return (1.0f - t) * points[0] + t * points[1];
}

QuadraticSegment derivativeOf(const CubicSegment& segment)
{
    const auto& p = segment.points;
    return {{3.0f * (p[1] - p[0]), 3.0f * (p[2] - p[1]), 3.0f * (p[3] - p[2])}};
}

LinearSegment derivativeOf(const QuadraticSegment& segment)
{
    const auto& q = segment.points;
    return {{2.0f * (q[1] - q[0]), 2.0f * (q[2] - q[1])}};
}
