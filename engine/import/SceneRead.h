// Reading an FBX file into Assimp's scene: Assimp's read with the
// importer's post-processing (triangles, joined vertices, tangents),
// completed with what the file states that Assimp drops (FileFacts.h).
// No GL calls are made here.
#pragma once

#include <assimp/scene.h>

#include <memory>
#include <string>

namespace nolvar {

struct ReadFailure {
    std::string step;  // "Initialize" when the file cannot be opened, else "Import"
    std::string error; // what went wrong
};

// Reads `path` in this process. Null, with `failure` set, when Assimp cannot
// open or parse the file.
std::unique_ptr<aiScene> readFbxScene(const std::string& path, ReadFailure& failure);

} // namespace nolvar
