// Mesh conversion: Assimp vertex arrays into static GL buffers at the
// engine's attribute locations, a 32-bit index buffer, and the material.
#include "engine/import/MeshImport.h"

#include "engine/gpu/Buffer.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/ShaderInterface.h"
#include "engine/import/MaterialImport.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <iostream>
#include <vector>

namespace nolvar {
namespace {

template <typename T>
std::shared_ptr<VertexBuffer> staticBuffer(const std::vector<T>& values)
{
    // The byte size is the element count times sizeof(T): 100 glm::vec4 values give 1600 bytes.
    // The data is uploaded once and never changed, hence GL_STATIC_DRAW.
    return makeVertexBuffer(values.data(), static_cast<GLsizeiptr>(values.size() * sizeof(T)), GL_STATIC_DRAW);
}

// `w` is the fourth component. makeBuffers passes 1 for positions, which are points, and 0 for
// normals and tangents, which are directions, so a 4x4 transform moves points but only turns
// directions.
std::shared_ptr<VertexBuffer> vectorBuffer(const aiVector3D* source, unsigned count, float w)
{
    std::vector<glm::vec4> values(count);
    for (unsigned i = 0; i < count; ++i)
        values[i] = glm::vec4(source[i].x, source[i].y, source[i].z, w);
    return staticBuffer(values);
}

std::shared_ptr<VertexBuffer> colorBuffer(const aiColor4D* source, unsigned count)
{
    std::vector<glm::vec4> values(count);
    for (unsigned i = 0; i < count; ++i)
        values[i] = glm::vec4(source[i].r, source[i].g, source[i].b, source[i].a);
    return staticBuffer(values);
}

// Only u and v are kept; a third component is dropped whatever the mesh's mNumUVComponents says.
std::shared_ptr<VertexBuffer> texCoordBuffer(const aiVector3D* source, unsigned count)
{
    std::vector<glm::vec2> values(count);
    for (unsigned i = 0; i < count; ++i)
        values[i] = glm::vec2(source[i].x, source[i].y);
    return staticBuffer(values);
}

// Three indices per triangle; points and lines that triangulation leaves
// behind are not drawn.
std::vector<std::uint32_t> triangleIndices(const aiMesh& mesh)
{
    std::vector<std::uint32_t> indices;
    // Reserves room as if every face were a triangle; faces of other sizes are skipped below and
    // only leave part of the reserve unused.
    indices.reserve(std::size_t{mesh.mNumFaces} * 3);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices == 3)
            indices.insert(indices.end(), face.mIndices, face.mIndices + 3);
    }
    return indices;
}

std::shared_ptr<MeshBuffers> makeBuffers(const aiMesh& mesh)
{
    const std::vector<std::uint32_t> indices = triangleIndices(mesh);
    // A mesh with no triangles gets no buffers. buffersFor caches this null as well, and
    // importMeshes skips the mesh for every node.
    if (indices.empty())
        return nullptr;
    auto buffers = std::make_shared<MeshBuffers>();
    // Every vertex array holds all mNumVertices vertices, including those used only by dropped
    // points or lines, so the indices keep their values.
    const unsigned count = mesh.mNumVertices;
    buffers->vertexCount = static_cast<int>(count);
    buffers->positions = vectorBuffer(mesh.mVertices, count, 1.0f);
    if (mesh.HasNormals())
        buffers->normals = vectorBuffer(mesh.mNormals, count, 0.0f);
    if (mesh.HasTangentsAndBitangents())
        buffers->tangents = vectorBuffer(mesh.mTangents, count, 0.0f);
    // Only colour set 0 is uploaded.
    if (mesh.HasVertexColors(0))
        buffers->colors = colorBuffer(mesh.mColors[0], count);
    // Sets are taken from 0 up to the first missing one: with sets 0, 1 and 3 present, only 0 and
    // 1 are uploaded.
    for (unsigned set = 0; mesh.HasTextureCoords(set); ++set)
        buffers->texCoords.push_back(texCoordBuffer(mesh.mTextureCoords[set], count));
    buffers->indices = makeIndexBuffer(indices.data(), static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)));
    return buffers;
}

// Tangents come from Assimp's tangent-space step, which needs normals and
// texture coordinates; a mesh with texture coordinates but no tangents is
// one where that step failed.
void reportMissingTangents(const aiMesh& mesh)
{
    if (mesh.HasTextureCoords(0) && !mesh.HasTangentsAndBitangents())
        std::cerr << "warn: parseNode: GenerateTangentsDataForAllUVSets() failed" << std::endl;
}

std::shared_ptr<MeshBuffers> buffersFor(ImportContext& context, unsigned meshIndex)
{
    // The cache is keyed by the aiMesh's index in the scene. A mesh instanced by several nodes is
    // therefore converted and reported once, and a null result is remembered too.
    const auto cached = context.buffersByMesh.find(meshIndex);
    if (cached != context.buffersByMesh.end())
        return cached->second;
    const aiMesh& mesh = *context.source->mMeshes[meshIndex];
    reportMissingTangents(mesh);
    auto buffers = makeBuffers(mesh);
    context.buffersByMesh.emplace(meshIndex, buffers);
    return buffers;
}

// Texture coordinate set n goes to location AttribTexCoord + n, so set 0
// stays where the shaders read texture coordinates.
std::shared_ptr<Mesh> makeMesh(const MeshBuffers& buffers)
{
    auto mesh = std::make_shared<Mesh>();
    mesh->setPositions(buffers.positions, 0, 0, buffers.vertexCount, AttribPosition);
    if (buffers.normals)
        mesh->setNormals(buffers.normals, 0, 0, AttribNormal);
    if (buffers.tangents)
        mesh->setTangents(buffers.tangents, 0, 0, AttribTangent);
    if (buffers.colors)
        mesh->setColors(buffers.colors, 0, 0, AttribColor);
    for (unsigned set = 0; set < buffers.texCoords.size(); ++set)
        mesh->setTexCoords(buffers.texCoords[set], 0, 0, set, AttribTexCoord + set);
    mesh->setIndices(buffers.indices);
    return mesh;
}

std::shared_ptr<Material> materialFor(const ImportContext& context, const aiMesh& mesh)
{
    // An out-of-range material index gets a fresh Material instead of an access past mMaterials.
    if (mesh.mMaterialIndex >= context.source->mNumMaterials)
        return std::make_shared<Material>("");
    // Unlike the buffers, the material is converted anew on every call, once per instance of the
    // mesh.
    return convertMaterial(*context.source->mMaterials[mesh.mMaterialIndex], *context.source, context.path);
}

} // namespace

void importMeshes(ImportContext& context, const aiNode& source, const std::shared_ptr<TransformNode>& node)
{
    for (unsigned i = 0; i < source.mNumMeshes; ++i) {
        const unsigned meshIndex = source.mMeshes[i];
        // Buffers are shared across nodes through the context's cache. Each instance still gets
        // its own Mesh object and its own material call below.
        const auto buffers = buffersFor(context, meshIndex);
        if (!buffers)
            continue;
        auto mesh = makeMesh(*buffers);
        mesh->setMaterial(materialFor(context, *context.source->mMeshes[meshIndex]));
        context.scene->meshes.push_back(mesh);
        // The Mesh is both listed in the scene's meshes and placed under `node` through an actor
        // with a null effect.
        context.scene->addMeshActor(mesh, nullptr, node);
    }
}

} // namespace nolvar
