// The show's one random generator, the classic rand rule: a 32-bit state,
// 1 until seeded; each draw steps it to state * 214013 + 2531011 (mod 2^32)
// and returns bits 16 to 30 of the new state, 0..32767.
//
// One sequence serves the whole process. Scenes draw from it in registry
// order while they initialise and then while they render, so what a scene
// makes depends on how many draws the scenes before it took and on the
// order of the draws inside each algorithm; only the room scene seeds it.
#pragma once

#include <cstdint>
#include <utility>

class DemoRandom {
public:
    static constexpr int maxDraw = 32767; // the largest draw
    static constexpr std::uint32_t initialState = 1;

    // Restarts the sequence from `seed`.
    static void seed(std::uint32_t seed);

    // The next draw, 0..maxDraw.
    static int next();

    // The next draw r as r / 32767 in double precision, 0..1 inclusive.
    static double unit();

    // lo + (hi − lo) · unit() in double precision, rounded to float.
    static float uniform(double lo, double hi);

    // 2 · unit() − 1 rounded to float, −1..1.
    static float signedUnit();

    // Two barycentric weights (a, b) of a point spread uniformly over a
    // triangle, rounded to float: pairs of unit() are drawn until a + b <= 1.
    static std::pair<float, float> triangleWeights();

private:
    static inline std::uint32_t state = initialState;
};
