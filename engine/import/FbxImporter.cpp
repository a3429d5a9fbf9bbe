// importScene: reads the file with Assimp (SceneRead.h), corrects the axis
// system, and walks the node tree into the engine's scene graph.
#include "engine/import/FbxImporter.h"

#include "engine/import/AnimationImport.h"
#include "engine/import/CameraLightImport.h"
#include "engine/import/ImportContext.h"
#include "engine/import/MeshImport.h"

#include <cstdint>
#include <iostream>

namespace nolvar {
namespace {

std::unique_ptr<aiScene> readFile(const char* path, const ImportOptions& options)
{
    ReadFailure failure;
    auto scene = options.isolated ? readFbxSceneIsolated(path, options.limits, failure) : readFbxScene(path, failure);
    if (!scene)
        std::cerr << "FbxImporter::" << failure.step << "() failed.\n"
                  << "Error returned: " << failure.error << std::endl;
    return scene;
}

// The file axis named by `axisKey` (0 x, 1 y, 2 z) with the sign under
// `signKey`, as a unit vector in file coordinates.
aiVector3D fileAxis(const aiScene& scene, const char* axisKey, const char* signKey, int defaultAxis)
{
    std::int32_t axis = defaultAxis;
    std::int32_t sign = 1;
    if (scene.mMetaData) {
        scene.mMetaData->Get(axisKey, axis);
        scene.mMetaData->Get(signKey, sign);
    }
    if (axis < 0 || axis > 2)
        axis = defaultAxis;
    aiVector3D vector;
    vector[static_cast<unsigned>(axis)] = sign < 0 ? -1.0f : 1.0f;
    return vector;
}

// Rows: the file's right, up and front axes, which become x, y and z. A
// left-handed file cannot be turned into a right-handed one by a rotation:
// its front axis is reversed and the file is read mirrored.
aiMatrix3x3 axisCorrection(const aiScene& scene, const char* path)
{
    const aiVector3D right = fileAxis(scene, "CoordAxis", "CoordAxisSign", 0);
    const aiVector3D up = fileAxis(scene, "UpAxis", "UpAxisSign", 1);
    aiVector3D front = fileAxis(scene, "FrontAxis", "FrontAxisSign", 2);
    if ((right ^ up) * front < 0.0f) {
        std::cerr << "warn: importScene: " << path << " has a left-handed axis system; it is read mirrored"
                  << std::endl;
        front = -front;
    }
    return aiMatrix3x3(right.x, right.y, right.z, up.x, up.y, up.z, front.x, front.y, front.z);
}

// Assimp's matrices are row-major with the translation in the last column;
// row i becomes row i of the column-major engine matrix.
glm::mat4 toMat4(const aiMatrix4x4& m)
{
    glm::mat4 result;
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 0; column < 4; ++column)
            result[column][row] = m[row][column];
    return result;
}

void indexNodeAttributes(ImportContext& context)
{
    const aiScene& source = *context.source;
    for (unsigned i = 0; i < source.mNumCameras; ++i)
        context.camerasByNode.emplace(source.mCameras[i]->mName.C_Str(), source.mCameras[i]);
    for (unsigned i = 0; i < source.mNumLights; ++i)
        context.lightsByNode.emplace(source.mLights[i]->mName.C_Str(), source.mLights[i]);
    for (unsigned m = 0; m < source.mNumMeshes; ++m)
        for (unsigned b = 0; b < source.mMeshes[m]->mNumBones; ++b)
            context.boneNames.insert(source.mMeshes[m]->mBones[b]->mName.C_Str());
}

// Skeleton limbs are the nodes that skinned meshes name as bones.
void importBone(ImportContext& context, const aiNode& source, const std::shared_ptr<TransformNode>& node,
                const std::shared_ptr<TransformNode>& parent)
{
    if (!context.boneNames.contains(source.mName.C_Str()))
        return;
    auto bone = std::make_shared<Bone>();
    bone->node = node;
    if (source.mParent && context.boneNames.contains(source.mParent->mName.C_Str()))
        bone->parentNode = parent;
    context.scene->bones.push_back(bone);
}

void parseNode(ImportContext& context, const aiNode& source, const std::shared_ptr<TransformNode>& parent,
               bool topLevel)
{
    auto node = std::make_shared<TransformNode>(source.mName.C_Str());
    const aiMatrix4x4 local =
        topLevel ? aiMatrix4x4(context.axisCorrection) * source.mTransformation : source.mTransformation;
    node->localMatrix = toMat4(local);
    parent->addChild(node);
    importNodeChannels(context, source, node, topLevel);
    importBone(context, source, node, parent);
    importMeshes(context, source, node);
    importCamera(context, source, node);
    importLight(context, source, node);
    for (unsigned i = 0; i < source.mNumChildren; ++i)
        parseNode(context, *source.mChildren[i], node, false);
}

std::shared_ptr<Scene> buildScene(const aiScene& source, const char* path)
{
    ImportContext context;
    context.path = path;
    context.source = &source;
    context.scene = std::make_shared<Scene>();
    context.axisCorrection = axisCorrection(source, path);
    indexNodeAttributes(context);
    importAnimationStacks(context);
    if (source.mRootNode) {
        const aiNode& root = *source.mRootNode;
        context.scene->root->name = root.mName.C_Str();
        for (unsigned i = 0; i < root.mNumChildren; ++i)
            parseNode(context, *root.mChildren[i], context.scene->root, true);
        context.scene->root->updateWorldMatrix();
        placeImportedCameras(context);
    }
    return context.scene;
}

} // namespace

std::shared_ptr<Scene> importScene(const char* path, const ImportOptions& options)
{
    const std::unique_ptr<aiScene> source = readFile(path, options);
    if (!source)
        return nullptr;
    return buildScene(*source, path);
}

} // namespace nolvar
