// Key insertion and linear sampling of animation channels.
#include "engine/scene/Animation.h"

#include <algorithm>

namespace nolvar {
namespace {

bool timeBefore(float time, const AnimationKey& key)
{
    return time < key.time;
}

} // namespace

void AnimationChannel::addKey(float time, float value)
{
    if (keys.empty() || time > keys.back().time) {
        keys.push_back({time, value});
        return;
    }
    // upper_bound with timeBefore yields the first key strictly later than `time`, so an equal
    // earlier key stays ahead: adding time 1 to keys at 0, 1, 2 gives 0, 1, 1, 2.
    const auto later = std::upper_bound(keys.begin(), keys.end(), time, timeBefore);
    if (later != keys.end())
        keys.insert(later, {time, value});
}

float AnimationChannel::sample(float time) const
{
    if (keys.size() == 1 || time < keys.front().time)
        return keys.front().value;
    if (time >= keys.back().time)
        return keys.back().value;
    // Here front.time <= time < back.time, so `next` is a real key later than `time` and the
    // divisor is positive; keys (0, 0) and (2, 10) sampled at 0.5 give 0 + 10 · 0.5 / 2 = 2.5.
    const auto next = std::upper_bound(keys.begin() + 1, keys.end(), time, timeBefore);
    const AnimationKey& previous = *(next - 1);
    return previous.value + (next->value - previous.value) * (time - previous.time) / (next->time - previous.time);
}

} // namespace nolvar
