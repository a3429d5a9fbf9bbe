// Comparisons of GLM vectors and matrices for the scene tests, with the
// differing element named in the failure message.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace scenetest {

// Walks the matrix in column-major order and reports the first element that is out of tolerance.
// The test is written as !(difference <= tolerance), so a NaN on either side fails, because every
// comparison with NaN is false.
inline ::testing::AssertionResult matricesNear(const glm::mat4& actual, const glm::mat4& expected,
                                               float tolerance = 1e-5f)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const float a = actual[column][row];
            const float e = expected[column][row];
            if (!(std::abs(a - e) <= tolerance))
                return ::testing::AssertionFailure()
                       << "element [column " << column << "][row " << row << "] is " << a << ", expected " << e;
        }
    }
    return ::testing::AssertionSuccess();
}

// N is deduced from the arguments, so vec3 and vec4 both work; the NaN handling is the same as in
// matricesNear.
template <int N>
::testing::AssertionResult vectorsNear(const glm::vec<N, float>& actual, const glm::vec<N, float>& expected,
                                       float tolerance = 1e-5f)
{
    for (int i = 0; i < N; ++i) {
        if (!(std::abs(actual[i] - expected[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "component " << i << " is " << actual[i] << ", expected " << expected[i];
    }
    return ::testing::AssertionSuccess();
}

} // namespace scenetest
