// Animation import: stacks, and the nine channels of every node rebuilt from
// Assimp's position, quaternion and scaling keys.
#include "engine/import/AnimationImport.h"

#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nolvar {
namespace {

constexpr double fullTurn = 2.0 * std::numbers::pi;
constexpr double gimbalLockLimit = 1e-3; // cos(y) below this counts as y = ±90°

// `angle` moved by whole turns to lie within half a turn of `reference`.
double nearestTurn(double angle, double reference)
{
    // Rounds the gap in whole turns: angle 3.0 with reference -3.0 gives round(-0.95) = -1, so 3.0
    // - 2π ≈ -3.28, within π of the reference.
    return angle + fullTurn * std::round((reference - angle) / fullTurn);
}

// With cos y near 0 the matrix fixes only x - z (y = +90°) or x + z (y = -90°), so x is carried
// over from `previous`, z is solved from a2 and b2, and y snaps to ±90° nearest previous.y.
glm::dvec3 gimbalLockEuler(const aiMatrix3x3& r, double sinY, const glm::dvec3& previous)
{
    const double x = previous.x;
    const double y = nearestTurn(sinY > 0.0 ? std::numbers::pi / 2.0 : -std::numbers::pi / 2.0, previous.y);
    const double z = sinY > 0.0 ? x - std::atan2(r.a2, r.b2) : std::atan2(-r.a2, r.b2) - x;
    return {x, y, nearestTurn(z, previous.z)};
}

glm::dvec3 nearestTurns(const glm::dvec3& angles, const glm::dvec3& previous)
{
    return {nearestTurn(angles.x, previous.x), nearestTurn(angles.y, previous.y),
            nearestTurn(angles.z, previous.z)};
}

double distance(const glm::dvec3& a, const glm::dvec3& b)
{
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

double secondsOf(double ticks, double ticksPerSecond)
{
    return ticks / ticksPerSecond;
}

void addVectorKeys(NodeChannels& channels, std::size_t first, const aiVectorKey* keys, unsigned count,
                   double ticksPerSecond, const aiMatrix3x3* correction)
{
    // Each key becomes three scalar keys in channels first, first + 1 and first + 2, so each X, Y,
    // Z channel group must have consecutive indices.
    for (unsigned i = 0; i < count; ++i) {
        // The axis correction rotates the vector itself; callers pass it for top-level translation
        // but never for scaling.
        const aiVector3D value = correction ? *correction * keys[i].mValue : keys[i].mValue;
        const auto time = static_cast<float>(secondsOf(keys[i].mTime, ticksPerSecond));
        channels[first].addKey(time, value.x);
        channels[first + 1].addKey(time, value.y);
        channels[first + 2].addKey(time, value.z);
    }
}

// The Euler angles of the node's rest rotation, to start the key walk from.
glm::dvec3 restEuler(const aiMatrix4x4& rest)
{
    aiVector3D scaling, position;
    aiQuaternion rotation;
    rest.Decompose(scaling, rotation, position);
    // Zero only seeds the rest pose's own angles; the first animation key is then chosen nearest
    // these rest angles rather than nearest zero.
    return eulerXYZ(rotation.GetMatrix(), glm::dvec3(0.0));
}

void addRotationKeys(NodeChannels& channels, const aiNodeAnim& anim, double ticksPerSecond,
                     const aiMatrix3x3* correction, const aiMatrix4x4& rest)
{
    glm::dvec3 previous = restEuler(rest);
    for (unsigned i = 0; i < anim.mNumRotationKeys; ++i) {
        const aiQuatKey& key = anim.mRotationKeys[i];
        const aiMatrix3x3 rotation = correction ? *correction * key.mValue.GetMatrix() : key.mValue.GetMatrix();
        // Feeding each result back as `previous` keeps successive keys continuous, so angles may
        // run past ±180° instead of wrapping.
        previous = eulerXYZ(rotation, previous);
        const auto time = static_cast<float>(secondsOf(key.mTime, ticksPerSecond));
        channels[RotationX].addKey(time, static_cast<float>(glm::degrees(previous.x)));
        channels[RotationY].addKey(time, static_cast<float>(glm::degrees(previous.y)));
        channels[RotationZ].addKey(time, static_cast<float>(glm::degrees(previous.z)));
    }
}

} // namespace

glm::dvec3 eulerXYZ(const aiMatrix3x3& r, const glm::dvec3& previous)
{
    // Row c holds -sin y in c1; clamping keeps rounding just past ±1 from making asin return NaN.
    const double sinY = std::clamp(-static_cast<double>(r.c1), -1.0, 1.0);
    // hypot(c2, c3) is |cos y|, since c2 and c3 are cos y · sin x and cos y · cos x.
    if (std::hypot(r.c2, r.c3) < gimbalLockLimit)
        return gimbalLockEuler(r, sinY, previous);
    const double x = std::atan2(r.c2, r.c3);
    const double y = std::asin(sinY);
    const double z = std::atan2(r.b1, r.a1);
    const glm::dvec3 first = nearestTurns({x, y, z}, previous);
    // (x + π, π - y, z + π) gives the same matrix, so both candidates are moved towards `previous`
    // and compared; a tie keeps the first.
    const glm::dvec3 second =
        nearestTurns({x + std::numbers::pi, std::numbers::pi - y, z + std::numbers::pi}, previous);
    return distance(second, previous) < distance(first, previous) ? second : first;
}

void importAnimationStacks(ImportContext& context)
{
    const aiScene& source = *context.source;
    for (unsigned i = 0; i < source.mNumAnimations; ++i) {
        const aiAnimation& animation = *source.mAnimations[i];
        auto stack = std::make_shared<AnimationStack>();
        stack->name = animation.mName.C_Str();
        stack->start = 0.0;
        stack->stop = secondsOf(animation.mDuration, animation.mTicksPerSecond);
        // E.g. 30 ticks per second gives a frameDuration of 1/30 s.
        stack->frameDuration = secondsOf(1.0, animation.mTicksPerSecond);
        context.scene->animations.push_back(stack);

        std::map<std::string, const aiNodeAnim*> channels;
        // emplace keeps the first channel when two share a node name. One map is pushed per stack
        // pushed, so importNodeChannels indexes both lists with the same i.
        for (unsigned c = 0; c < animation.mNumChannels; ++c)
            channels.emplace(animation.mChannels[c]->mNodeName.C_Str(), animation.mChannels[c]);
        context.channelsByStack.push_back(std::move(channels));
    }
}

void importNodeChannels(ImportContext& context, const aiNode& source, const std::shared_ptr<TransformNode>& node,
                        bool topLevel)
{
    const aiMatrix3x3* correction = topLevel ? &context.axisCorrection : nullptr;
    // A top-level rest matrix gets the same correction as its keys, so the rest angles that seed
    // the rotation walk share their axes.
    const aiMatrix4x4 rest = topLevel ? aiMatrix4x4(context.axisCorrection) * source.mTransformation
                                      : source.mTransformation;
    for (std::size_t i = 0; i < context.scene->animations.size(); ++i) {
        // operator[] gives the node a channel set in every stack, left empty when that stack has
        // no curves for it.
        NodeChannels& channels = context.scene->animations[i]->channelsByNode[node];
        const auto found = context.channelsByStack[i].find(source.mName.C_Str());
        if (found == context.channelsByStack[i].end())
            continue;
        const aiNodeAnim& anim = *found->second;
        const double ticksPerSecond = context.source->mAnimations[i]->mTicksPerSecond;
        addVectorKeys(channels, TranslationX, anim.mPositionKeys, anim.mNumPositionKeys, ticksPerSecond, correction);
        addRotationKeys(channels, anim, ticksPerSecond, correction, rest);
        addVectorKeys(channels, ScalingX, anim.mScalingKeys, anim.mNumScalingKeys, ticksPerSecond, nullptr);
    }
}

} // namespace nolvar
