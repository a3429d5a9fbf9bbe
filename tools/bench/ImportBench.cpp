// How long importing a large FBX file takes: a smooth 224 x 224 quad grid
// (100352 triangles, 50625 shared vertices, normals and UVs), read (a) by
// Assimp alone with the importer's post-processing and (b) by importScene,
// which adds the conversion into the engine's scene and the GL uploads,
// once with its read isolated in the reader process (as the show imports)
// and once in this process: the difference is the cost of the isolation
// (the request, Assimp's binary export in the reader, reading it back; the
// reader is started once, before the first benchmark, as in the show). The isolation's
// cost at start-up is measured on the show's own files: every FBX file under
// data/meshes/ imported both ways, and the smallest fixture, whose import is
// almost all fixed cost.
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
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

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

double milliseconds(const timeval& t)
{
    return t.tv_sec * 1e3 + t.tv_usec / 1e3;
}

// CPU time of one running child process (fields utime and stime of
// /proc/<pid>/stat, in clock ticks), in milliseconds.
double runningChildCpuMilliseconds(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t afterName = text.rfind(')'); // the name may hold spaces
    if (afterName == std::string::npos)
        return 0.0;
    std::istringstream fields(text.substr(afterName + 2));
    std::string skipped;
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    double userTicks = 0.0, systemTicks = 0.0;
    fields >> userTicks >> systemTicks;
    return (userTicks + systemTicks) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU time of this process's children, running (the FBX reader process,
// kept between reads) and ended, in milliseconds: the isolated read's work
// happens there, out of sight of the benchmark's own CPU time.
double childCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    double total = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        std::string pid;
        while (children >> pid)
            total += runningChildCpuMilliseconds(pid);
    }
    return total;
}

// Reports the children's CPU time per iteration since `start` as the
// counter "child_cpu_ms"; the benchmark's CPU time plus it is the import's
// whole CPU cost.
void countChildCpu(benchmark::State& state, double start)
{
    state.counters["child_cpu_ms"] =
        benchmark::Counter(childCpuMilliseconds() - start, benchmark::Counter::kAvgIterations);
}

nolvar::ImportOptions readIn(bool isolated)
{
    nolvar::ImportOptions options;
    options.isolated = isolated;
    return options;
}

void importScene(benchmark::State& state, const std::string& file, bool isolated)
{
    if (!testgl::ensureContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const double childCpuStart = childCpuMilliseconds();
    for (auto _ : state) {
        auto scene = nolvar::importScene(file.c_str(), readIn(isolated));
        if (!scene || scene->meshes.size() != 1) {
            state.SkipWithError("import failed");
            return;
        }
        benchmark::DoNotOptimize(scene);
    }
    state.counters["triangles"] = gridTriangles;
    countChildCpu(state, childCpuStart);
}

// Imports every file of `files`; the time is that of all of them.
void importFiles(benchmark::State& state, const std::vector<std::string>& files, bool isolated)
{
    if (!testgl::ensureContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const double childCpuStart = childCpuMilliseconds();
    for (auto _ : state) {
        for (const std::string& file : files) {
            auto scene = nolvar::importScene(file.c_str(), readIn(isolated));
            if (!scene) {
                state.SkipWithError(("import of " + file + " failed").c_str());
                return;
            }
            benchmark::DoNotOptimize(scene);
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
    countChildCpu(state, childCpuStart);
}

// The fastest repetition: on a machine shared with other work, the one
// least disturbed by it.
double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

const char* readMode(bool isolated)
{
    return isolated ? "isolated" : "in-process";
}

void registerFile(const std::string& label, const std::string& file)
{
    benchmark::RegisterBenchmark(("AssimpRead/" + label).c_str(), assimpRead, file)->Unit(benchmark::kMillisecond);
    for (bool isolated : {true, false})
        benchmark::RegisterBenchmark(("ImportScene/" + label + "/" + readMode(isolated)).c_str(), importScene, file,
                                     isolated)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", fastest);
}

void registerFiles(const std::string& label, const std::vector<std::string>& files)
{
    for (bool isolated : {true, false})
        benchmark::RegisterBenchmark((label + "/" + readMode(isolated)).c_str(), importFiles, files, isolated)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", fastest);
}

std::vector<std::string> showMeshFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("data/meshes"))
        if (entry.path().extension() == ".fbx")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    nolvar::startFbxReader(); // as the show does, while this process is small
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
    registerFiles("ShowMeshes", showMeshFiles());
    registerFiles("SmallestFixture", {"tests/fixtures/fbx/vertex-colors.fbx"});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
