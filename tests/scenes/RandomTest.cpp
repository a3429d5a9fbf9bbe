// The show's generator against the classic rand rule written out here in
// 64-bit arithmetic: the well-known first draws of the unseeded sequence, a
// seeded sequence, the wrap of the state, and the real-valued forms.
#include "scenes/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<int> ruleFrom(std::uint64_t state, int count)
{
    std::vector<int> draws;
    for (int i = 0; i < count; ++i) {
        state = (state * 214013 + 2531011) % (std::uint64_t{1} << 32);
        draws.push_back(static_cast<int>(state >> 16 & 0x7FFF));
    }
    return draws;
}

std::vector<int> draws(int count)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(DemoRandom::next());
    return values;
}

TEST(DemoRandomTest, FollowsTheClassicRule)
{
    DemoRandom::seed(DemoRandom::initialState);
    EXPECT_EQ(draws(8), (std::vector<int>{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358}));
    for (std::uint32_t seed : {1u, 43456u, 0u, 0xFFFFFFFFu}) {
        DemoRandom::seed(seed);
        EXPECT_EQ(draws(2000), ruleFrom(seed, 2000)) << "seed " << seed;
    }
}

TEST(DemoRandomTest, RealFormsScaleOneDrawEach)
{
    DemoRandom::seed(7);
    const std::vector<int> expected = ruleFrom(7, 3);
    EXPECT_DOUBLE_EQ(DemoRandom::unit(), expected[0] / 32767.0);
    EXPECT_FLOAT_EQ(DemoRandom::uniform(2.0, -1.0), float(2.0 + expected[1] / 32767.0 * -3.0));
    EXPECT_FLOAT_EQ(DemoRandom::signedUnit(), float(expected[2] / 32767.0 * 2.0 - 1.0));
    DemoRandom::seed(1);
}

} // namespace
