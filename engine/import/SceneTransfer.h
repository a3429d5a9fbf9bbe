// How the isolated read's reader process hands Assimp's scene to the parent,
// through two files (memory files in practice):
// - the structure file: the scene in Assimp's binary format (assbin), which
//   the parent reads back with Assimp. It carries nodes, meshes' sizes and
//   bones, materials, embedded images, cameras, lights, animations and node
//   metadata. What assbin drops and the importer needs, the scene's
//   metadata (the file's axis system) and the file names of embedded images
//   (materials refer to them by name), travels as metadata of the root node;
// - the arrays file: every mesh's vertex arrays and faces as flat arrays.
//   Assimp writes and reads those element by element, which for a large
//   mesh took a third as long as reading the FBX file itself; copied whole,
//   they cost a few milliseconds. The parent checks every size and vertex
//   index against the mesh before it copies them in.
// Internal to the importer.
#pragma once

#include <assimp/scene.h>

#include <cstddef>
#include <memory>
#include <string>

namespace nolvar {

// Writes `size` bytes to `fd`, retrying short writes; false when it cannot.
bool writeFully(int fd, const void* data, std::size_t size);

// Writes `scene` into the structure and arrays files. The meshes give their
// vertex arrays and faces up to the arrays file; the scene's metadata moves
// to its root node. False, with `error` set, when a file cannot be written.
bool sendScene(aiScene& scene, int structureFd, int arraysFd, std::string& error);

// The scene sendScene wrote into the two files; null, with `error` set,
// when they do not hold one.
std::unique_ptr<aiScene> receiveScene(int structureFd, int arraysFd, std::string& error);

} // namespace nolvar
