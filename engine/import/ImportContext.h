// What the steps of one FBX import share: the Assimp scene being converted,
// the engine scene being built, the file path (textures are searched beside
// it), the axis correction of the file's top-level nodes, and lookups by node
// name for cameras, lights, bones and animation channels. Internal to the
// importer.
#pragma once

#include "engine/scene/Scene.h"

#include <assimp/scene.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nolvar {

class VertexBuffer;
class IndexBuffer;

// The GL buffers of one Assimp mesh, shared by every node that uses it.
struct MeshBuffers {
    int vertexCount = 0;                                 // vertices in each buffer
    std::shared_ptr<VertexBuffer> positions;             // vec4, w = 1
    std::shared_ptr<VertexBuffer> normals;               // vec4, w = 0; empty without normals
    std::shared_ptr<VertexBuffer> tangents;              // vec4, w = 0; empty without tangents
    std::shared_ptr<VertexBuffer> colors;                // vec4 RGBA; empty without vertex colours
    std::vector<std::shared_ptr<VertexBuffer>> texCoords; // vec2 per UV set, in set order
    std::shared_ptr<IndexBuffer> indices;                // three 32-bit indices per triangle
};

struct ImportContext {
    std::string path;              // the FBX file as passed in
    const aiScene* source = nullptr;
    std::shared_ptr<Scene> scene;
    // Rotation from the file's axis system to Y-up, right-handed; applied to
    // the rest matrices and keys of the nodes directly under the file's root.
    aiMatrix3x3 axisCorrection;
    std::map<std::string, const aiCamera*> camerasByNode;
    std::map<std::string, const aiLight*> lightsByNode;
    std::set<std::string> boneNames;
    // Per animation stack (index as in scene->animations): node name -> channel.
    std::vector<std::map<std::string, const aiNodeAnim*>> channelsByStack;
    // Per Assimp mesh index: its buffers, made on first use; empty for a mesh
    // without triangles.
    std::map<unsigned, std::shared_ptr<MeshBuffers>> buffersByMesh;
    // Camera actors whose initial view waits for the world matrices.
    std::vector<std::shared_ptr<CameraActor>> pendingCameras;
};

} // namespace nolvar
