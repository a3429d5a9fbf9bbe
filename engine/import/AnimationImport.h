// Animation stacks and per-node channels from Assimp's animations. Assimp
// shifts each stack to start at 0 and merges the key times of a node's
// curves into position, rotation (quaternion) and scaling keys; the engine
// wants nine linear channels per node: translation x, y, z, rotation x, y, z
// as Euler angles in degrees (local = T · Rz · Ry · Rx · S) and scaling
// x, y, z. Internal to the importer.
#pragma once

#include "engine/import/ImportContext.h"

#include <assimp/matrix3x3.h>
#include <glm/vec3.hpp>

namespace nolvar {

// Creates one AnimationStack per Assimp animation, in file order: start 0,
// stop = duration in seconds, frameDuration = one tick in seconds. Records
// each stack's channels by node name for importNodeChannels.
void importAnimationStacks(ImportContext& context);

// Gives `node` its nine channels in every stack, empty when the file has no
// curves for it. `topLevel` applies the file's axis correction to the keys.
void importNodeChannels(ImportContext& context, const aiNode& source, const std::shared_ptr<TransformNode>& node,
                        bool topLevel);

// Euler angles (x, y, z) in radians with rotation = Rz(z) · Ry(y) · Rx(x),
// chosen nearest to `previous` so that successive keys stay continuous: of
// the two solutions, the one closer to `previous`, each angle moved by whole
// turns towards it. At gimbal lock (y = ±90°) x is kept from `previous` and z
// solved.
glm::dvec3 eulerXYZ(const aiMatrix3x3& rotation, const glm::dvec3& previous);

} // namespace nolvar
