// The two files of a scene handed from the reader to the parent: assbin with
// the carried metadata, and the meshes' arrays.
#include "engine/import/SceneTransfer.h"

#include "engine/gpu/DiagnosticText.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace nolvar {
namespace {

// The same format id goes to the exporter in sendScene and to the importer in receiveScene, so
// both ends use assbin.
constexpr char assbinHint[] = "assbin";

// Root node metadata keys of what assbin drops.
constexpr std::string_view sceneKeyPrefix = "$scene.";
// A texture's entry is this prefix plus its index in mTextures, e.g. "$texture.2", and holds its
// mFilename.
constexpr std::string_view textureKeyPrefix = "$texture.";

// --- Metadata ----------------------------------------------------------------

// Moves entry `from` of `source` (its type and the value it owns) to entry
// `to` of `target` under `key`.
void moveEntry(aiMetadata& source, unsigned from, aiMetadata& target, unsigned to, const std::string& key)
{
    // The entry is copied whole, type and data pointer. Nulling the source pointer leaves the
    // value to `target` alone, so a later delete of `source` does not free it, and takeEntries
    // skips the emptied slot afterwards.
    target.mKeys[to] = key;
    target.mValues[to] = source.mValues[from];
    source.mValues[from].mData = nullptr;
}

unsigned entryCount(const aiMetadata* metadata)
{
    return metadata ? metadata->mNumProperties : 0;
}

// Gathers into the root's metadata, in order, the root's own entries, the scene's entries under
// sceneKeyPrefix, and each texture filename under textureKeyPrefix plus its index. For example, 2
// root entries, 1 scene entry and one texture give 4 entries, the last keyed "$texture.0".
void packDroppedFields(aiScene& scene)
{
    aiNode& root = *scene.mRootNode;
    const unsigned own = entryCount(root.mMetaData), sceneEntries = entryCount(scene.mMetaData);
    aiMetadata* packed = aiMetadata::Alloc(own + sceneEntries + scene.mNumTextures);
    // With no entries at all, Alloc gives null and the scene is left as it is.
    if (!packed)
        return;
    unsigned next = 0;
    for (unsigned i = 0; i < own; ++i, ++next)
        moveEntry(*root.mMetaData, i, *packed, next, root.mMetaData->mKeys[i].C_Str());
    for (unsigned i = 0; i < sceneEntries; ++i, ++next)
        moveEntry(*scene.mMetaData, i, *packed, next,
                  std::string(sceneKeyPrefix) + scene.mMetaData->mKeys[i].C_Str());
    for (unsigned i = 0; i < scene.mNumTextures; ++i, ++next)
        packed->Set(next, std::string(textureKeyPrefix) + std::to_string(i), scene.mTextures[i]->mFilename);
    // Both old objects now hold only moved-out values, or are null, and can be deleted. The scene
    // keeps no metadata of its own until unpacking.
    delete root.mMetaData;
    delete scene.mMetaData;
    scene.mMetaData = nullptr;
    root.mMetaData = packed;
}

// Moves the entries of `source` whose key starts with `prefix` (without it)
// into a new metadata object; null when there are none.
aiMetadata* takeEntries(aiMetadata& source, std::string_view prefix)
{
    std::vector<unsigned> taken;
    for (unsigned i = 0; i < source.mNumProperties; ++i)
        if (std::string_view(source.mKeys[i].C_Str()).starts_with(prefix) && source.mValues[i].mData)
            taken.push_back(i);
    aiMetadata* result = aiMetadata::Alloc(static_cast<unsigned>(taken.size()));
    for (unsigned j = 0; j < taken.size(); ++j)
        moveEntry(source, taken[j], *result, j, source.mKeys[taken[j]].C_Str() + prefix.size());
    return result;
}

void restoreTextureNames(const aiMetadata* names, aiScene& scene)
{
    for (unsigned i = 0; i < entryCount(names); ++i) {
        // The key left after takeEntries is the texture's index in decimal. An index out of range,
        // or a value that is not a string, is ignored.
        const unsigned index = static_cast<unsigned>(std::strtoul(names->mKeys[i].C_Str(), nullptr, 10));
        if (index < scene.mNumTextures && names->mValues[i].mType == AI_AISTRING)
            scene.mTextures[index]->mFilename = *static_cast<const aiString*>(names->mValues[i].mData);
    }
}

void unpackDroppedFields(aiScene& scene)
{
    aiNode& root = *scene.mRootNode;
    if (!root.mMetaData)
        return;
    // Whatever scene metadata assbin brings back is replaced by the packed scene entries, or by
    // null when there were none.
    delete scene.mMetaData;
    scene.mMetaData = takeEntries(*root.mMetaData, sceneKeyPrefix);
    const std::unique_ptr<aiMetadata> textureNames(takeEntries(*root.mMetaData, textureKeyPrefix));
    restoreTextureNames(textureNames.get(), scene);
    // Taking the rest into a fresh object drops the emptied slots of the scene and texture
    // entries; the old object then holds only null values.
    aiMetadata* own = takeEntries(*root.mMetaData, "");
    delete root.mMetaData;
    root.mMetaData = own;
}

// --- Mesh arrays --------------------------------------------------------------

constexpr unsigned colorSets = AI_MAX_NUMBER_OF_COLOR_SETS;
constexpr unsigned uvSets = AI_MAX_NUMBER_OF_TEXTURECOORDS;

// One mesh's entry in the arrays file, followed by the arrays it lists as
// present, `vertices` elements each, in this order: positions, normals,
// tangents, bitangents (aiVector3D), colour sets 0-7 (aiColor4D), UV sets
// 0-7 (aiVector3D); then `faces` face sizes and `indices` vertex indices
// (uint32 each). Meshes follow each other in scene order.
struct MeshArraysHeader {
    std::uint32_t vertices;
    std::uint32_t faces;
    std::uint32_t indices;             // of all faces together
    // With eight colour and eight UV sets, bit 0 is positions, bits 1 to 3 normals, tangents and
    // bitangents, bits 4 to 11 the colour sets and bits 12 to 19 the UV sets.
    std::uint32_t present;             // bit per array: see the order above
    // Copied from and back into mNumUVComponents for all uvSets sets, present or not.
    std::uint32_t uvComponents[uvSets];
};

// A mesh's vertex arrays in the file's order, with their element size.
struct VertexArray {
    // The address of the mesh's own pointer field, so the writer and the reader can free, null or
    // replace the array in place.
    void** data;
    std::size_t elementSize;
};

std::vector<VertexArray> vertexArrays(aiMesh& mesh)
{
    // The list's order fixes each array's bit in `present` and its place in the file;
    // sendMeshArrays and ArraysReader::receive both rely on it.
    std::vector<VertexArray> arrays = {
        {reinterpret_cast<void**>(&mesh.mVertices), sizeof(aiVector3D)},
        {reinterpret_cast<void**>(&mesh.mNormals), sizeof(aiVector3D)},
        {reinterpret_cast<void**>(&mesh.mTangents), sizeof(aiVector3D)},
        {reinterpret_cast<void**>(&mesh.mBitangents), sizeof(aiVector3D)},
    };
    for (unsigned set = 0; set < colorSets; ++set)
        arrays.push_back({reinterpret_cast<void**>(&mesh.mColors[set]), sizeof(aiColor4D)});
    for (unsigned set = 0; set < uvSets; ++set)
        arrays.push_back({reinterpret_cast<void**>(&mesh.mTextureCoords[set]), sizeof(aiVector3D)});
    return arrays;
}

// Frees one of the mesh's arrays with the type it was made with.
void freeArray(void* data, std::size_t elementSize)
{
    // The two element sizes differ, so the size alone picks the matching delete[]; a null pointer
    // is allowed.
    if (elementSize == sizeof(aiColor4D))
        delete[] static_cast<aiColor4D*>(data);
    else
        delete[] static_cast<aiVector3D*>(data);
}

bool sendMeshArrays(aiMesh& mesh, int fd)
{
    MeshArraysHeader header{mesh.mNumVertices, mesh.mNumFaces, 0, 0, {}};
    std::vector<std::uint32_t> sizes(mesh.mNumFaces), indices;
    // Faces are flattened into one size per face and one run of indices: two triangles give sizes
    // {3, 3} and six indices.
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        sizes[f] = mesh.mFaces[f].mNumIndices;
        indices.insert(indices.end(), mesh.mFaces[f].mIndices, mesh.mFaces[f].mIndices + sizes[f]);
    }
    header.indices = static_cast<std::uint32_t>(indices.size());
    const std::vector<VertexArray> arrays = vertexArrays(mesh);
    for (std::size_t i = 0; i < arrays.size(); ++i)
        if (*arrays[i].data)
            header.present |= 1u << i;
    std::copy(mesh.mNumUVComponents, mesh.mNumUVComponents + uvSets, header.uvComponents);
    if (!writeFully(fd, &header, sizeof header))
        return false;
    for (const VertexArray& array : arrays) {
        // Each array is freed and nulled once written, so the structure export that follows no
        // longer holds it. mNumVertices stays, and it is what the reader checks.
        if (*array.data && !writeFully(fd, *array.data, mesh.mNumVertices * array.elementSize))
            return false;
        freeArray(*array.data, array.elementSize);
        *array.data = nullptr;
    }
    // The faces go too, with mNumFaces zeroed to match. Their sizes and indices already sit in the
    // local vectors written next.
    delete[] mesh.mFaces;
    mesh.mFaces = nullptr;
    mesh.mNumFaces = 0;
    return writeFully(fd, sizes.data(), sizes.size() * sizeof(std::uint32_t)) &&
           writeFully(fd, indices.data(), indices.size() * sizeof(std::uint32_t));
}

// Reads the arrays file from a mapping, every size checked before use.
class ArraysReader {
public:
    ArraysReader(const char* data, std::size_t size) : data(data), size(size) {}

    bool receive(aiMesh& mesh, std::string& error)
    {
        MeshArraysHeader header{};
        // The mesh comes from the assbin structure, which kept mNumVertices. A different count
        // means the entry does not belong to this mesh.
        if (!take(&header, sizeof header) || header.vertices != mesh.mNumVertices)
            return fail(error, "a mesh's entry does not match the mesh");
        const std::vector<VertexArray> arrays = vertexArrays(mesh);
        for (std::size_t i = 0; i < arrays.size(); ++i)
            if ((header.present >> i & 1u) && !receiveArray(arrays[i], header.vertices))
                return fail(error, "a vertex array is cut short");
        std::copy(header.uvComponents, header.uvComponents + uvSets, mesh.mNumUVComponents);
        // receiveFaces returns a plain false, so the message for the faces is set here.
        return receiveFaces(mesh, header) || fail(error, "the faces are cut short or name vertices the mesh lacks");
    }

    bool atEnd() const { return position == size; }

private:
    static bool fail(std::string& error, const char* what)
    {
        error = std::string("the meshes' arrays do not fit the scene: ") + what;
        return false;
    }

    const char* span(std::size_t bytes)
    {
        // Comparing with size - position cannot wrap, as position never passes size. With size 100
        // and position 90, a request for 20 bytes fails and the position stays.
        if (bytes > size - position)
            return nullptr;
        const char* start = data + position;
        position += bytes;
        return start;
    }

    bool take(void* out, std::size_t bytes)
    {
        const char* start = span(bytes);
        if (start)
            std::memcpy(out, start, bytes);
        return start != nullptr;
    }

    bool receiveArray(const VertexArray& array, std::size_t vertices)
    {
        const char* start = span(vertices * array.elementSize);
        if (!start)
            return false;
        // Any array the mesh already has is freed before the copy replaces it.
        freeArray(*array.data, array.elementSize);
        if (array.elementSize == sizeof(aiColor4D))
            *array.data = new aiColor4D[vertices];
        else
            *array.data = new aiVector3D[vertices];
        std::memcpy(*array.data, start, vertices * array.elementSize);
        return true;
    }

    // The arrays file's offsets are all multiples of four, the mapping
    // page-aligned: words are read in place.
    static std::uint32_t word(const char* words, std::size_t index)
    {
        std::uint32_t value = 0;
        std::memcpy(&value, words + index * sizeof value, sizeof value);
        return value;
    }

    bool receiveFaces(aiMesh& mesh, const MeshArraysHeader& header)
    {
        // Both spans are taken before any face is built, so a short file fails before allocating,
        // and the position moves past sizes and indices together.
        const char* sizes = span(std::size_t{header.faces} * sizeof(std::uint32_t));
        const char* indices = span(std::size_t{header.indices} * sizeof(std::uint32_t));
        if (!sizes || !indices)
            return false;
        delete[] mesh.mFaces;
        mesh.mFaces = new aiFace[header.faces];
        mesh.mNumFaces = header.faces;
        std::size_t next = 0;
        for (unsigned f = 0; f < header.faces; ++f) {
            const std::uint32_t count = word(sizes, f);
            // `next` never passes header.indices, so the subtraction cannot wrap. With 6 indices,
            // 3 used and a face of 4, the face is refused.
            if (count > header.indices - next)
                return false;
            aiFace& face = mesh.mFaces[f];
            face.mNumIndices = count;
            face.mIndices = new unsigned[count];
            for (std::uint32_t k = 0; k < count; ++k, ++next) {
                face.mIndices[k] = word(indices, next);
                // Every index must name an existing vertex among the header.vertices the arrays
                // hold.
                if (face.mIndices[k] >= header.vertices)
                    return false;
            }
        }
        // Indices that the face sizes leave unused make the entry fail.
        return next == header.indices;
    }

    const char* data;
    std::size_t size;
    std::size_t position = 0;
};

// A read-only mapping of a whole file.
class Mapping {
public:
    explicit Mapping(int fd)
    {
        struct stat status {};
        // An empty file or a failed fstat leaves data null and size 0. receiveScene then calls the
        // structure unreadable, while an empty arrays file is enough for a scene without meshes.
        if (fstat(fd, &status) != 0 || status.st_size == 0)
            return;
        size = static_cast<std::size_t>(status.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        data = mapped == MAP_FAILED ? nullptr : static_cast<const char*>(mapped);
    }
    ~Mapping()
    {
        if (data)
            munmap(const_cast<char*>(data), size);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    const char* data = nullptr;
    std::size_t size = 0;
};

} // namespace

bool writeFully(int fd, const void* data, std::size_t size)
{
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, next, size);
        // A write interrupted by a signal is retried; a partial write advances and writes the
        // rest.
        if (written < 0 && errno == EINTR)
            continue;
        // A return of 0 counts as failure, so the loop cannot spin without progress.
        if (written <= 0)
            return false;
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool sendScene(aiScene& scene, int structureFd, int arraysFd, std::string& error)
{
    // Arrays go first: sendMeshArrays strips each mesh, so the metadata packing and the export
    // that follow work on the structure alone.
    for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
        if (!sendMeshArrays(*scene.mMeshes[i], arraysFd)) {
            error = std::string("the meshes' arrays cannot be written: ") + std::strerror(errno);
            return false;
        }
    }
    if (scene.mRootNode)
        packDroppedFields(scene);
    Assimp::Exporter exporter;
    // The blob belongs to the exporter and is freed with it on return, after it has been written.
    const aiExportDataBlob* blob = exporter.ExportToBlob(&scene, assbinHint);
    if (!blob) {
        error = "Assimp's binary export failed: " + oneLine(exporter.GetErrorString());
        return false;
    }
    if (!writeFully(structureFd, blob->data, blob->size)) {
        error = std::string("the scene cannot be written: ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::unique_ptr<aiScene> receiveScene(int structureFd, int arraysFd, std::string& error)
{
    const Mapping structure(structureFd);
    if (!structure.data) {
        error = "the scene cannot be read: " + std::string(std::strerror(errno));
        return nullptr;
    }
    Assimp::Importer importer;
    // Flags 0: the structure is read back without post-processing, since the reader applied it
    // before sending.
    if (!importer.ReadFileFromMemory(structure.data, structure.size, 0, assbinHint)) {
        error = "the scene cannot be read: " + oneLine(importer.GetErrorString());
        return nullptr;
    }
    std::unique_ptr<aiScene> scene(importer.GetOrphanedScene());
    const Mapping arrays(arraysFd);
    // Meshes are read in scene order, the order sendScene wrote them in; the first one that does
    // not fit ends the read with the reader's message.
    ArraysReader reader(arrays.data, arrays.size);
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        if (!reader.receive(*scene->mMeshes[i], error))
            return nullptr;
    if (!reader.atEnd()) {
        error = "the meshes' arrays do not fit the scene: data is left over";
        return nullptr;
    }
    if (scene->mRootNode)
        unpackDroppedFields(*scene);
    return scene;
}

} // namespace nolvar
