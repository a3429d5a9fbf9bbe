// Meshes of a node from Assimp's meshes. Assimp has already split each FBX
// mesh by material (one aiMesh per material used, put in the order of the
// model's material slots by FileFacts.h), triangulated it and joined
// identical vertices, so every aiMesh becomes one indexed `Mesh` with its
// `Material`. Vertex buffers are made once per aiMesh
// and shared by every node that instances it. Internal to the importer.
#pragma once

#include "engine/import/ImportContext.h"

namespace nolvar {

// Appends a Mesh and a MeshActor (no effect) for each mesh of `source` that
// has triangles.
void importMeshes(ImportContext& context, const aiNode& source, const std::shared_ptr<TransformNode>& node);

} // namespace nolvar
