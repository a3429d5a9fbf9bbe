// The in-process read: Assimp, then the file's own records.
#include "engine/import/SceneRead.h"

#include "engine/gpu/DiagnosticText.h"
#include "engine/import/FileFacts.h"

#include <assimp/Importer.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <iostream>
#include <iterator>

namespace nolvar {
namespace {

// These steps give what MeshImport relies on: triangles only, shared vertices for indexing, and
// tangents wherever normals and texture coordinates exist.
constexpr unsigned readFlags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_CalcTangentSpace;

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file into a string; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file Assimp read but whose records this reader cannot follow keeps what
// Assimp gives: the scene is still usable.
void completeFromFile(const std::string& path, aiScene& scene)
{
    std::string error;
    // The file is read a second time, apart from Assimp, so that its records can be parsed here.
    const auto records = parseFbxRecords(fileBytes(path), error);
    if (!records) {
        std::cerr << "warn: importScene: " << path << ": " << error
                  << "; light properties and material order stay as Assimp reads them" << std::endl;
        return;
    }
    applyFileFacts(fileFacts(*records), scene);
}

} // namespace

bool fitForReading(const std::string& path, ReadFailure& failure)
{
    // The error_code overloads keep status and file_size from throwing. A missing path passes,
    // since it is neither a directory nor a regular file.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) {
        failure = {"Initialize", "reading " + path + ": a folder, not a file"};
        return false;
    }
    if (!std::filesystem::is_regular_file(status))
        return true;
    if (const auto size = std::filesystem::file_size(path, error); !error && size > largestFbxFile) {
        failure = {"Initialize", "reading " + path + ": " + mebibytes(size) + ", more than the " +
                                     mebibytes(largestFbxFile) + " an FBX file may hold"};
        return false;
    }
    return true;
}

std::unique_ptr<aiScene> readFbxScene(const std::string& path, ReadFailure& failure)
{
    if (!fitForReading(path, failure))
        return nullptr;
    Assimp::Importer importer;
    // With pivots not preserved, Assimp folds the FBX pivot transforms into each node's transform
    // instead of adding helper nodes.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    if (!importer.ReadFile(path, readFlags)) {
        // Whether the path exists tells a file that could not be opened (Initialize) from one
        // Assimp opened but could not parse (Import).
        const bool opened = importer.GetIOHandler()->Exists(path.c_str());
        const std::string error = importer.GetErrorString();
        // Assimp reports an allocation failure through its error string. Equality with
        // std::bad_alloc's message marks the failure as out of memory.
        failure = {opened ? "Import" : "Initialize", "reading " + path + ": " + oneLine(error),
                   error == std::bad_alloc().what()};
        return nullptr;
    }
    // The importer gives up ownership, so the scene outlives the importer destroyed on return.
    std::unique_ptr<aiScene> scene(importer.GetOrphanedScene());
    completeFromFile(path, *scene);
    return scene;
}

} // namespace nolvar
