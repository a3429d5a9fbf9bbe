// What an FBX file states that Assimp 5.2 does not pass on, read from the
// file's own records (FbxRecords.h) and written into Assimp's scene where
// the importer looks for it:
// - a light attribute's CastShadows, Intensity, Color and DecayStart.
//   Assimp's aiLight has no shadow flag, folds Color × Intensity / 100 into
//   its colours and DecayStart into attenuation, and keeps nothing of a
//   directional light's decay. They go into the light node's metadata under
//   the lightKey names, the attribute's value where it states one, else the
//   value of the file's light template, else the FBX default.
// - the order of a model's materials. Assimp emits the meshes of a
//   multi-material node in the order the polygons first use the materials;
//   they are put back in the order of the model's material slots.
#pragma once

#include "engine/import/FbxRecords.h"

#include <assimp/scene.h>

#include <map>
#include <string>
#include <vector>

namespace nolvar {

// Node metadata keys of the light attribute's properties: bool, double,
// aiVector3D (RGB) and double.
namespace lightKey {
inline constexpr char castShadows[] = "$light.CastShadows";
inline constexpr char intensity[] = "$light.Intensity";
inline constexpr char color[] = "$light.Color";
inline constexpr char decayStart[] = "$light.DecayStart";
} // namespace lightKey

struct FbxLightProperties {
    bool castShadows = true;
    double intensity = 100.0;     // percent: 100 is the light's colour at full strength
    aiVector3D color{1.0f, 1.0f, 1.0f};
    double decayStart = 0.0;      // distance, file units
};

struct FbxFileFacts {
    std::map<std::string, FbxLightProperties> lightsByModel;         // model name -> its light
    std::map<std::string, std::vector<std::string>> materialsByModel; // model name -> material names by slot
};

// The facts stated by the records of one FBX file. Objects are matched to
// models through the file's object-object connections; an object or a
// connection that is incomplete is passed over.
FbxFileFacts fileFacts(const std::vector<FbxRecord>& records);

// Puts `facts` into `scene`: light properties into the metadata of the node
// that carries each light, and every node's meshes into material slot
// order (meshes whose material is not among the model's slots keep their
// order, after the others).
void applyFileFacts(const FbxFileFacts& facts, aiScene& scene);

} // namespace nolvar
