// Materials and their textures from Assimp's materials. Colours are the
// file's colour × factor (Assimp has already multiplied all but specular),
// opacity is 1 − the transparency factor, and every texture is loaded
// through the texture manager under its relative file name (from the image
// embedded in the FBX file when there is one, else from disk) and given a
// sampler role by its file name: "_norm" → "normalSampler", "_spec" →
// "specularSampler", otherwise the first becomes "diffuseSampler". Internal to
// the importer.
#pragma once

#include "engine/gpu/Material.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <memory>
#include <string>
#include <vector>

namespace nolvar {

// The engine material for `source`, a material of `scene`, whose embedded
// images are used first; `fbxPath` is the imported file, beside which other
// textures are searched. Assimp's stand-in material for meshes without one
// gives the default material with an empty name.
std::shared_ptr<Material> convertMaterial(const aiMaterial& source, const aiScene& scene, const std::string& fbxPath);

// The sampler a texture file takes by its name: "normalSampler" for a name
// ending in "_norm", "specularSampler" for "_spec" (either case, directories
// and extension ignored), else "diffuseSampler".
std::string textureRole(const std::string& fileName);

// The places a texture stored as `relativeName` is looked for, in order: as
// given (relative to the working directory), in the FBX file's folder with
// its stored relative path, and in that folder by its bare file name.
// Duplicates are left out.
std::vector<std::string> textureCandidates(const std::string& relativeName, const std::string& fbxPath);

} // namespace nolvar
