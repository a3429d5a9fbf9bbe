// How long importing a large FBX file takes: a smooth 224 x 224 quad grid
// (100352 triangles, 50625 shared vertices, normals and UVs), read (a) by
// Assimp alone with the importer's post-processing and (b) by importScene,
// which adds the conversion into the engine's scene and the GL uploads.
//
// Two files of that grid are measured when present: the binary file Blender
// writes (build/bench/grid-100k.fbx, made by
// `tools/content/fbx/build.sh tools/content/fbx/bench_grid.py`; the demo's
// files are of this kind), and an ASCII file Assimp's exporter writes here
// into a temporary folder, so the benchmark also runs without Blender
// (Assimp 5.2.5 cannot read back its own binary FBX files). Run from the
// repository root under xvfb-run.
#include "engine/import/FbxImporter.h"
#include "tests/support/GlTest.h"
#include "tests/support/TempDir.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr unsigned gridQuads = 224;             // quads along each side
constexpr unsigned gridVertices = gridQuads + 1; // vertices along each side
constexpr unsigned gridTriangles = gridQuads * gridQuads * 2;

aiMesh* makeGridMesh()
{
    auto* mesh = new aiMesh();
    mesh->mPrimitiveTypes = aiPrimitiveType_POLYGON;
    mesh->mNumVertices = gridVertices * gridVertices;
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    mesh->mNormals = new aiVector3D[mesh->mNumVertices];
    mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
    mesh->mNumUVComponents[0] = 2;
    for (unsigned y = 0; y < gridVertices; ++y) {
        for (unsigned x = 0; x < gridVertices; ++x) {
            const unsigned i = y * gridVertices + x;
            const float u = static_cast<float>(x) / gridQuads;
            const float v = static_cast<float>(y) / gridQuads;
            mesh->mVertices[i] = aiVector3D(u * 10.0f - 5.0f, 0.0f, v * 10.0f - 5.0f);
            mesh->mNormals[i] = aiVector3D(0.0f, 1.0f, 0.0f);
            mesh->mTextureCoords[0][i] = aiVector3D(u, v, 0.0f);
        }
    }
    mesh->mNumFaces = gridQuads * gridQuads;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned y = 0; y < gridQuads; ++y) {
        for (unsigned x = 0; x < gridQuads; ++x) {
            aiFace& face = mesh->mFaces[y * gridQuads + x];
            const unsigned corner = y * gridVertices + x;
            face.mNumIndices = 4;
            face.mIndices = new unsigned[4]{corner, corner + gridVertices, corner + gridVertices + 1, corner + 1};
        }
    }
    return mesh;
}

std::unique_ptr<aiScene> makeGridScene()
{
    auto scene = std::make_unique<aiScene>();
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{new aiMaterial()};
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{makeGridMesh()};
    scene->mRootNode = new aiNode("RootNode");
    auto* grid = new aiNode("Grid");
    grid->mNumMeshes = 1;
    grid->mMeshes = new unsigned[1]{0};
    scene->mRootNode->addChildren(1, &grid);
    return scene;
}

const char* const blenderGridFile = "build/bench/grid-100k.fbx";

// The Assimp-written grid file; empty when Assimp cannot write it.
std::string writeAsciiGridFile(const TempDir& folder)
{
    const std::string file = (folder.path() / "grid-ascii.fbx").string();
    Assimp::Exporter exporter;
    if (exporter.Export(makeGridScene().get(), "fbxa", file) != AI_SUCCESS) {
        std::fprintf(stderr, "prolusa_bench_import: writing %s failed: %s\n", file.c_str(), exporter.GetErrorString());
        return std::string();
    }
    return file;
}

void assimpRead(benchmark::State& state, const std::string& file)
{
    for (auto _ : state) {
        Assimp::Importer importer;
        importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
        const aiScene* scene = importer.ReadFile(
            file, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_CalcTangentSpace);
        if (!scene) {
            state.SkipWithError("Assimp cannot read the file");
            return;
        }
        benchmark::DoNotOptimize(scene);
    }
    state.counters["triangles"] = gridTriangles;
}

void importScene(benchmark::State& state, const std::string& file)
{
    if (!testgl::ensureContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state) {
        auto scene = nolvar::importScene(file.c_str());
        if (!scene || scene->meshes.size() != 1) {
            state.SkipWithError("import failed");
            return;
        }
        benchmark::DoNotOptimize(scene);
    }
    state.counters["triangles"] = gridTriangles;
}

void registerFile(const std::string& label, const std::string& file)
{
    benchmark::RegisterBenchmark(("AssimpRead/" + label).c_str(), assimpRead, file)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ImportScene/" + label).c_str(), importScene, file)->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (std::filesystem::exists(blenderGridFile))
        registerFile("blender-binary", blenderGridFile);
    else
        std::fprintf(stderr, "prolusa_bench_import: %s is missing; make it with "
                             "tools/content/fbx/build.sh tools/content/fbx/bench_grid.py\n", blenderGridFile);
    const TempDir folder;
    const std::string asciiFile = writeAsciiGridFile(folder);
    if (!asciiFile.empty())
        registerFile("assimp-ascii", asciiFile);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
