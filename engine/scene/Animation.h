// Key-framed node animation and skeleton records, as imported from FBX
// files: an `AnimationStack` maps each animated node to nine linearly
// interpolated channels (translation x, y, z; rotation x, y, z in degrees;
// scaling x, y, z) over a time span in seconds. `Bone` records the limb
// nodes of a skeleton.
#pragma once

#include <glm/mat4x4.hpp>

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nolvar {

class TransformNode;

struct AnimationKey {
    float time;  // seconds
    float value; // units of the channel (world units, degrees or scale factor)
};

class AnimationChannel {
public:
    std::vector<AnimationKey> keys; // ascending time

    // Appends when the time is past the last key; otherwise inserts before
    // the first later key. A key whose time equals the last key's time is
    // dropped.
    void addKey(float time, float value);

    // Linear interpolation between the keys around `time`, clamped to the
    // first and last values. Only for channels with at least one key.
    float sample(float time) const;
};

// Index of each of the nine channels of a node.
enum AnimationChannelIndex : std::size_t {
    TranslationX = 0,
    TranslationY,
    TranslationZ,
    RotationX, // degrees
    RotationY,
    RotationZ,
    ScalingX,
    ScalingY,
    ScalingZ,
    AnimationChannelCount,
};

using NodeChannels = std::array<AnimationChannel, AnimationChannelCount>;

struct AnimationStack {
    std::string name;          // the stack's name in the file
    double start = 0.0;        // start of the time span, seconds
    double stop = 0.0;         // end of the time span, seconds
    double frameDuration = 0.0; // one frame of the file's time mode, seconds (not used by sampling)
    // Animated nodes, keyed by node address.
    std::map<std::shared_ptr<TransformNode>, NodeChannels> channelsByNode;
};

// One limb of an imported skeleton. The three matrices start as identity;
// nothing skins meshes yet.
struct Bone {
    std::shared_ptr<TransformNode> node;       // the limb's node
    std::shared_ptr<TransformNode> parentNode; // the parent limb's node; empty when the parent is no skeleton node
    glm::mat4 bindMatrix{1.0f};
    glm::mat4 inverseBindMatrix{1.0f};
    glm::mat4 skinMatrix{1.0f};
};

} // namespace nolvar
