// Bézier paths: where a global parameter lands (before the start, at a
// segment boundary, at and past the end), the cubic against its closed
// form, and the derivative segments against finite differences.
#include "scenes/BezierPath.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <limits>

namespace {

// Two segments meeting at (2, 1, 0).
BezierPath twoSegments()
{
    BezierPath path;
    path.segments.push_back({{glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(2, 0, 1), glm::vec3(2, 1, 0)}});
    path.segments.push_back({{glm::vec3(2, 1, 0), glm::vec3(2, 2, -1), glm::vec3(3, 3, 0), glm::vec3(4, 3, 1)}});
    return path;
}

void expectNear(const glm::vec3& actual, const glm::vec3& expected, const char* what)
{
    EXPECT_LT(glm::length(actual - expected), 1e-5f) << what << ": (" << actual.x << ", " << actual.y << ", "
                                                      << actual.z << ")";
}

TEST(BezierPathTest, GlobalParameterPicksSegmentAndLocalT)
{
    struct Case {
        float u;
        std::size_t segments;
        std::size_t index;
        float t;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {-0.5f, 16, 0, 0.0f},    // well before the start
        {-0.01f, 16, 0, 0.0f},   // just before: its integer part is -0, not below 0
        {nan, 16, 0, 0.0f},      // undefined: the start
        {0.0f, 16, 0, 0.0f},
        {0.5f, 16, 8, 0.0f},     // a segment boundary starts the later segment
        {0.53125f, 16, 8, 0.5f}, // 8.5 segments in
        {1.0f, 16, 15, 1.0f},    // the end: the last segment at t = 1, not segment 16
        {1.5f, 16, 15, 1.0f},
        {0.75f, 1, 0, 0.75f},
    };
    for (const Case& c : cases) {
        const SegmentPoint at = locateOnPath(c.u, c.segments);
        EXPECT_EQ(at.index, c.index) << "u = " << c.u;
        EXPECT_FLOAT_EQ(at.t, c.t) << "u = " << c.u;
    }
}

TEST(BezierPathTest, EvaluatesEndsBoundaryAndInterior)
{
    const BezierPath path = twoSegments();
    const auto& first = path.segments[0].points;
    expectNear(path.evaluate(-0.25f), first[0], "before the start");
    expectNear(path.evaluate(-0.001f), first[0], "just before the start");
    expectNear(path.evaluate(0.5f), glm::vec3(2, 1, 0), "the joint");
    EXPECT_LT(glm::distance(path.evaluate(0.4999f), path.evaluate(0.5001f)), 0.002f) << "a gap at the joint";
    expectNear(path.evaluate(1.0f), glm::vec3(4, 3, 1), "the end");
    expectNear(path.evaluate(7.0f), glm::vec3(4, 3, 1), "past the end");
    // Midpoint of a cubic: (P0 + 3 P1 + 3 P2 + P3) / 8.
    expectNear(path.evaluate(0.25f), (first[0] + 3.0f * first[1] + 3.0f * first[2] + first[3]) / 8.0f, "midpoint");
    EXPECT_EQ(BezierPath{}.evaluate(0.5f), glm::vec3(0.0f));
}

TEST(BezierPathTest, DerivativeSegmentsMatchFiniteDifferences)
{
    const CubicSegment cubic = twoSegments().segments[1];
    const QuadraticSegment first = derivativeOf(cubic);
    const LinearSegment second = derivativeOf(first);
    const float h = 1e-3f;
    for (float t : {0.0f, 0.3f, 0.5f, 0.9f}) {
        const glm::vec3 slope = (cubic.evaluate(t + h) - cubic.evaluate(t - h)) / (2.0f * h);
        EXPECT_LT(glm::length(first.evaluate(t) - slope), 2e-3f) << "first derivative at t = " << t;
        const glm::vec3 bend = (first.evaluate(t + h) - first.evaluate(t - h)) / (2.0f * h);
        EXPECT_LT(glm::length(second.evaluate(t) - bend), 2e-3f) << "second derivative at t = " << t;
    }
}

} // namespace
