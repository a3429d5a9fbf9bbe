// Turns an FBX file into a `Scene`: the file's node tree with names and rest
// matrices, one mesh actor per material of each mesh (vertex buffers and a
// material with its textures), a camera actor per camera, a light actor per
// point, directional and spot light, bone records, and one animation stack
// per stack in the file with nine key-framed channels for every node.
//
// Assimp reads the file, by default in a reader process under a memory and a
// time limit (SceneRead.h), so that a file that crashes Assimp costs only
// its own mesh. Diagnostics go to standard error, one line each; warnings
// begin with "warn: ".
#pragma once

#include "engine/import/SceneRead.h"
#include "engine/scene/Scene.h"

#include <memory>

namespace nolvar {

struct ImportOptions {
    bool isolated = true; // read in the reader process under `limits`; false reads in this process
    ReadLimits limits;
};

// The scene of the FBX file at `path` (relative to the working directory or
// absolute); empty when the file cannot be opened or parsed, or its read
// crashes or passes a limit ("FbxImporter::Import() failed." and the reason
// on standard error). Needs a current OpenGL context (meshes and textures
// are uploaded here).
std::shared_ptr<Scene> importScene(const char* path, const ImportOptions& options = {});

} // namespace nolvar
