// Animation channels: where addKey puts a key (appended, inserted, dropped)
// and what sample returns between, at and beyond the keys.
#include "engine/scene/Animation.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using nolvar::AnimationChannel;
using Key = std::pair<float, float>; // time in seconds, value

// Each case builds a fresh channel from its added keys, then checks the kept keys and one sample.
// For example, between (0, 0) and (1, 10) at 0.5 the sample is 0 + 0.5·10 = 5, and between (1, 8)
// and (5, -8) at 2 it is 8 + 0.25·(-16) = 4.
TEST(AnimationChannel, AddKeyOrderAndSampling)
{
    struct Case {
        const char* what;
        std::vector<Key> added;   // addKey calls, in order
        std::vector<Key> kept;    // keys afterwards
        float sampleTime;         // seconds
        float expectedSample;
    };
    const std::vector<Key> rising = {{0.0f, 0.0f}, {1.0f, 10.0f}, {3.0f, 30.0f}};
    // In the interior-equal case the kept keys are (0, 0), (0, 5) and (2, 20). The sample at 1
    // interpolates from (0, 5), giving 5 + 0.5·15 = 12.5, which shows that the new key goes after
    // the equal one.
    const Case cases[] = {
        {"single key before it", {{2.0f, 5.0f}}, {{2.0f, 5.0f}}, 0.0f, 5.0f},
        {"single key after it", {{2.0f, 5.0f}}, {{2.0f, 5.0f}}, 10.0f, 5.0f},
        {"ascending keys are appended; between first two", rising, rising, 0.5f, 5.0f},
        {"between the last two", rising, rising, 2.5f, 25.0f},
        {"at an interior key", rising, rising, 1.0f, 10.0f},
        {"at the last key", rising, rising, 3.0f, 30.0f},
        {"at the first key", rising, rising, 0.0f, 0.0f},
        {"before the first key", rising, rising, -1.0f, 0.0f},
        {"after the last key", rising, rising, 4.0f, 30.0f},
        {"earlier keys are inserted in order",
         {{2.0f, 20.0f}, {0.0f, 0.0f}, {1.0f, 10.0f}},
         {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 20.0f}},
         1.5f,
         15.0f},
        {"a key at the last key's time is dropped",
         {{0.0f, 0.0f}, {1.0f, 10.0f}, {1.0f, 99.0f}},
         {{0.0f, 0.0f}, {1.0f, 10.0f}},
         1.0f,
         10.0f},
        {"a key at an interior time goes after the equal key",
         {{0.0f, 0.0f}, {2.0f, 20.0f}, {0.0f, 5.0f}},
         {{0.0f, 0.0f}, {0.0f, 5.0f}, {2.0f, 20.0f}},
         1.0f,
         12.5f},
        {"falling values", {{1.0f, 8.0f}, {5.0f, -8.0f}}, {{1.0f, 8.0f}, {5.0f, -8.0f}}, 2.0f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationChannel channel;
        for (const auto& [time, value] : c.added)
            channel.addKey(time, value);
        std::vector<Key> kept;
        // The channel's stored keys are copied as pairs so that their order and values can be
        // compared with the expected list.
        for (const auto& key : channel.keys)
            kept.emplace_back(key.time, key.value);
        EXPECT_EQ(kept, c.kept);
        // EXPECT_FLOAT_EQ allows a few units of float rounding in the interpolated value.
        EXPECT_FLOAT_EQ(channel.sample(c.sampleTime), c.expectedSample);
    }
}

} // namespace
