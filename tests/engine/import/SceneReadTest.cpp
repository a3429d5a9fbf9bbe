// The isolated read against the in-process read: for every fixture the
// scene that comes back from the reader process (through Assimp's binary
// format and the fields carried beside it) holds everything the importer
// uses, value for value: scene and node metadata (the axis system, custom
// properties, light properties from the file), the node tree with its mesh
// order, vertex data with tangents, materials, embedded images with their
// file names, cameras, lights and animation keys.
#include "ImportTestSupport.h"

#include "engine/import/SceneRead.h"
#include "engine/import/SceneTransfer.h"
#include "tests/support/TempDir.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

using namespace nolvar;

namespace {

// Builds the value text by casting mData to the type that mType names. Types not listed here print
// "?", so for such entries the comparison only checks that both sides have the same key and type.
std::string valueText(const aiMetadataEntry& entry)
{
    std::ostringstream text;
    switch (entry.mType) {
    // Without std::boolalpha a bool prints as 1 or 0.
    case AI_BOOL: text << *static_cast<const bool*>(entry.mData); break;
    case AI_INT32: text << *static_cast<const std::int32_t*>(entry.mData); break;
    case AI_UINT64: text << *static_cast<const std::uint64_t*>(entry.mData); break;
    case AI_FLOAT: text << *static_cast<const float*>(entry.mData); break;
    case AI_DOUBLE: text << *static_cast<const double*>(entry.mData); break;
    case AI_AISTRING: text << static_cast<const aiString*>(entry.mData)->C_Str(); break;
    case AI_AIVECTOR3D: {
        const auto& v = *static_cast<const aiVector3D*>(entry.mData);
        text << v.x << " " << v.y << " " << v.z;
        break;
    }
    default: text << "?"; break;
    }
    return text.str();
}

// "key (type) = value", one per entry, in order.
std::vector<std::string> metadataText(const aiMetadata* metadata)
{
    // A null metadata pointer stops the loop at once and gives an empty list, so a node without
    // metadata compares equal to one with zero properties.
    std::vector<std::string> lines;
    for (unsigned i = 0; metadata && i < metadata->mNumProperties; ++i)
        lines.push_back(std::string(metadata->mKeys[i].C_Str()) + " (" + std::to_string(metadata->mValues[i].mType) +
                        ") = " + valueText(metadata->mValues[i]));
    return lines;
}

template <typename T>
void expectSameArray(const T* a, const T* b, unsigned count, const char* what)
{
    // Both arrays must be present, or both absent. When present, count elements are compared with
    // operator==, so floats must match bit for bit with no tolerance. An ASSERT here returns only
    // from this helper, not from the test.
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    for (unsigned i = 0; a && i < count; ++i)
        ASSERT_EQ(a[i], b[i]) << what << " " << i;
}

void expectSameNode(const aiNode& a, const aiNode& b)
{
    // Every failure reported beneath this node, including those in deeper recursion, carries the
    // node's name.
    SCOPED_TRACE(a.mName.C_Str());
    EXPECT_EQ(std::string(a.mName.C_Str()), b.mName.C_Str());
    EXPECT_EQ(a.mTransformation, b.mTransformation);
    EXPECT_EQ(std::vector<unsigned>(a.mMeshes, a.mMeshes + a.mNumMeshes),
              std::vector<unsigned>(b.mMeshes, b.mMeshes + b.mNumMeshes));
    EXPECT_EQ(metadataText(a.mMetaData), metadataText(b.mMetaData));
    // The child count is asserted before the loop so that it never indexes past the end of b's
    // children.
    ASSERT_EQ(a.mNumChildren, b.mNumChildren);
    for (unsigned i = 0; i < a.mNumChildren; ++i)
        expectSameNode(*a.mChildren[i], *b.mChildren[i]);
}

void expectSameMesh(const aiMesh& a, const aiMesh& b)
{
    // The count is asserted first because every per-vertex array below is read with a's count.
    ASSERT_EQ(a.mNumVertices, b.mNumVertices);
    EXPECT_EQ(a.mMaterialIndex, b.mMaterialIndex);
    const unsigned n = a.mNumVertices;
    expectSameArray(a.mVertices, b.mVertices, n, "positions");
    expectSameArray(a.mNormals, b.mNormals, n, "normals");
    expectSameArray(a.mTangents, b.mTangents, n, "tangents");
    // Every colour slot and texture-coordinate slot is checked, including empty ones, so a set
    // that is present on only one side fails.
    for (unsigned set = 0; set < AI_MAX_NUMBER_OF_COLOR_SETS; ++set)
        expectSameArray(a.mColors[set], b.mColors[set], n, "colours");
    for (unsigned set = 0; set < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++set)
        expectSameArray(a.mTextureCoords[set], b.mTextureCoords[set], n, "texture coordinates");
    ASSERT_EQ(a.mNumFaces, b.mNumFaces);
    // Faces are compared one by one. The index count is asserted before the indices, so
    // expectSameArray never reads past the shorter face.
    for (unsigned f = 0; f < a.mNumFaces; ++f) {
        ASSERT_EQ(a.mFaces[f].mNumIndices, b.mFaces[f].mNumIndices) << "face " << f;
        expectSameArray(a.mFaces[f].mIndices, b.mFaces[f].mIndices, a.mFaces[f].mNumIndices, "face");
    }
    // Bones are compared by name only, in order.
    ASSERT_EQ(a.mNumBones, b.mNumBones);
    for (unsigned i = 0; i < a.mNumBones; ++i)
        EXPECT_EQ(std::string(a.mBones[i]->mName.C_Str()), b.mBones[i]->mName.C_Str());
}

void expectSameMaterial(const aiMaterial& a, const aiMaterial& b)
{
    // Properties are compared pairwise by position, so both materials must list them in the same
    // order.
    ASSERT_EQ(a.mNumProperties, b.mNumProperties);
    for (unsigned i = 0; i < a.mNumProperties; ++i) {
        const aiMaterialProperty& p = *a.mProperties[i];
        const aiMaterialProperty& q = *b.mProperties[i];
        SCOPED_TRACE(p.mKey.C_Str());
        EXPECT_EQ(std::string(p.mKey.C_Str()), q.mKey.C_Str());
        EXPECT_EQ(p.mSemantic, q.mSemantic);
        EXPECT_EQ(p.mIndex, q.mIndex);
        // Building a std::string from pointer and length compares the raw bytes, embedded zeros
        // included, whatever type the property holds.
        EXPECT_EQ(std::string(p.mData, p.mDataLength), std::string(q.mData, q.mDataLength));
    }
}

void expectSameTexture(const aiTexture& a, const aiTexture& b)
{
    EXPECT_EQ(std::string(a.mFilename.C_Str()), b.mFilename.C_Str());
    EXPECT_EQ(std::string(a.achFormatHint), b.achFormatHint);
    // A height of 0 means pcData holds a compressed image file of mWidth bytes. The width is
    // asserted equal before memcmp, so both buffers are read within their length.
    ASSERT_EQ(a.mHeight, 0u) << "FBX files embed image files";
    ASSERT_EQ(a.mWidth, b.mWidth);
    EXPECT_EQ(std::memcmp(a.pcData, b.pcData, a.mWidth), 0);
}

void expectSameCamera(const aiCamera& a, const aiCamera& b)
{
    EXPECT_EQ(std::string(a.mName.C_Str()), b.mName.C_Str());
    EXPECT_EQ(a.mHorizontalFOV, b.mHorizontalFOV);
    EXPECT_EQ(a.mAspect, b.mAspect);
    EXPECT_EQ(a.mClipPlaneNear, b.mClipPlaneNear);
    EXPECT_EQ(a.mClipPlaneFar, b.mClipPlaneFar);
    EXPECT_EQ(a.mOrthographicWidth, b.mOrthographicWidth);
}

// A directional light's attenuation does not survive assbin; the importer
// takes a light's decay from the file's light properties (node metadata).
void expectSameLight(const aiLight& a, const aiLight& b)
{
    EXPECT_EQ(std::string(a.mName.C_Str()), b.mName.C_Str());
    EXPECT_EQ(a.mType, b.mType);
    // EXPECT_TRUE with == reports only the verdict, not the two colours.
    EXPECT_TRUE(a.mColorDiffuse == b.mColorDiffuse);
    EXPECT_EQ(a.mAngleInnerCone, b.mAngleInnerCone);
    EXPECT_EQ(a.mAngleOuterCone, b.mAngleOuterCone);
}

void expectSameChannel(const aiNodeAnim& a, const aiNodeAnim& b)
{
    SCOPED_TRACE(a.mNodeName.C_Str());
    EXPECT_EQ(std::string(a.mNodeName.C_Str()), b.mNodeName.C_Str());
    // The three key counts are asserted before the loops index either side's keys.
    ASSERT_EQ(a.mNumPositionKeys, b.mNumPositionKeys);
    ASSERT_EQ(a.mNumRotationKeys, b.mNumRotationKeys);
    ASSERT_EQ(a.mNumScalingKeys, b.mNumScalingKeys);
    // ASSERT_TRUE stops the channel at the first mismatching key, so one shifted key does not
    // flood the log. Time and value must both match exactly.
    for (unsigned k = 0; k < a.mNumPositionKeys; ++k)
        ASSERT_TRUE(a.mPositionKeys[k].mTime == b.mPositionKeys[k].mTime &&
                    a.mPositionKeys[k].mValue == b.mPositionKeys[k].mValue) << "position key " << k;
    for (unsigned k = 0; k < a.mNumRotationKeys; ++k)
        ASSERT_TRUE(a.mRotationKeys[k].mTime == b.mRotationKeys[k].mTime &&
                    a.mRotationKeys[k].mValue == b.mRotationKeys[k].mValue) << "rotation key " << k;
    for (unsigned k = 0; k < a.mNumScalingKeys; ++k)
        ASSERT_TRUE(a.mScalingKeys[k].mTime == b.mScalingKeys[k].mTime &&
                    a.mScalingKeys[k].mValue == b.mScalingKeys[k].mValue) << "scaling key " << k;
}

void expectSameAnimation(const aiAnimation& a, const aiAnimation& b)
{
    EXPECT_EQ(std::string(a.mName.C_Str()), b.mName.C_Str());
    EXPECT_EQ(a.mDuration, b.mDuration);
    EXPECT_EQ(a.mTicksPerSecond, b.mTicksPerSecond);
    // Channels are paired by index, so both animations must list them in the same order.
    ASSERT_EQ(a.mNumChannels, b.mNumChannels);
    for (unsigned i = 0; i < a.mNumChannels; ++i)
        expectSameChannel(*a.mChannels[i], *b.mChannels[i]);
}

template <typename T, typename Compare>
void expectSameList(T* const* a, unsigned countA, T* const* b, unsigned countB, Compare compare, const char* what)
{
    // Works for any array of pointers. After the counts match, each pair is compared with
    // `compare`, and failures are labelled with the kind and index, for example "mesh 3".
    ASSERT_EQ(countA, countB) << what;
    for (unsigned i = 0; i < countA; ++i) {
        SCOPED_TRACE(testing::Message() << what << " " << i);
        compare(*a[i], *b[i]);
    }
}

void expectSameScene(const aiScene& a, const aiScene& b)
{
    // The node tree is compared before the mesh list. Node mesh indices point into mMeshes, so
    // equal index lists only mean the same thing if the meshes below also line up in order.
    EXPECT_EQ(metadataText(a.mMetaData), metadataText(b.mMetaData));
    EXPECT_EQ(a.mFlags, b.mFlags);
    // Both roots are asserted present before either is dereferenced.
    ASSERT_TRUE(a.mRootNode && b.mRootNode);
    expectSameNode(*a.mRootNode, *b.mRootNode);
    expectSameList(a.mMeshes, a.mNumMeshes, b.mMeshes, b.mNumMeshes, expectSameMesh, "mesh");
    expectSameList(a.mMaterials, a.mNumMaterials, b.mMaterials, b.mNumMaterials, expectSameMaterial, "material");
    expectSameList(a.mTextures, a.mNumTextures, b.mTextures, b.mNumTextures, expectSameTexture, "texture");
    expectSameList(a.mCameras, a.mNumCameras, b.mCameras, b.mNumCameras, expectSameCamera, "camera");
    expectSameList(a.mLights, a.mNumLights, b.mLights, b.mNumLights, expectSameLight, "light");
    expectSameList(a.mAnimations, a.mNumAnimations, b.mAnimations, b.mNumAnimations, expectSameAnimation,
                   "animation");
}

class IsolatedSceneRead : public testing::TestWithParam<const char*> {};

TEST_P(IsolatedSceneRead, GivesTheSceneOfTheInProcessRead)
{
    // The same fixture is read twice: once in this process, and once through the reader process
    // with default ReadLimits. The failure object is shared, and each ASSERT stops the test if its
    // read returned nothing.
    const std::string path = importtest::fixtureFolder + GetParam();
    ReadFailure failure;
    const auto direct = readFbxScene(path, failure);
    ASSERT_TRUE(direct) << failure.error;
    const auto isolated = readFbxSceneIsolated(path, ReadLimits{}, failure);
    ASSERT_TRUE(isolated) << failure.error;
    // If the direct read carried no scene metadata, the metadata comparison below would pass on
    // two empty lists.
    EXPECT_FALSE(metadataText(direct->mMetaData).empty()) << "the file's axis system is scene metadata";
    expectSameScene(*direct, *isolated);
}

// Each name becomes one instance of the test above.
INSTANTIATE_TEST_SUITE_P(Fixtures, IsolatedSceneRead,
                         testing::Values("hierarchy.fbx", "material-order.fbx", "materials.fbx", "vertex-colors.fbx",
                                         "uv-sets.fbx", "textures.fbx", "embedded-texture.fbx", "lights.fbx",
                                         "lights-plain.fbx", "animation.fbx", "animation-zup.fbx", "two-stacks.fbx",
                                         "skeleton.fbx"));

// What the round trip must carry beyond assbin, present in the fixtures
// (so that the comparison above is not between two empty things).
TEST(IsolatedSceneRead, CarriesSceneMetadataTextureNamesAndLightProperties)
{
    ReadFailure failure;
    const auto embedded = readFbxSceneIsolated(importtest::fixtureFolder + "embedded-texture.fbx", ReadLimits{}, failure);
    ASSERT_TRUE(embedded) << failure.error;
    std::int32_t upAxis = -1;
    ASSERT_TRUE(embedded->mMetaData && embedded->mMetaData->Get("UpAxis", upAxis));
    EXPECT_EQ(upAxis, 1);
    // Two embedded images are expected. The first keeps its file name with the folder prefix it
    // has in the file.
    ASSERT_EQ(embedded->mNumTextures, 2u);
    EXPECT_EQ(std::string(embedded->mTextures[0]->mFilename.C_Str()), "embedded-texture.fbm/paper.png");
    EXPECT_TRUE(embedded->mRootNode->mMetaData == nullptr) << "nothing carried stays on the root node";

    const auto lights = readFbxSceneIsolated(importtest::fixtureFolder + "lights-plain.fbx", ReadLimits{}, failure);
    ASSERT_TRUE(lights) << failure.error;
    // FindNode searches the whole tree below the root by name.
    const aiNode* spot = lights->mRootNode->FindNode("Spot");
    ASSERT_TRUE(spot && spot->mMetaData);
    // castShadows starts false, and Get fails when the key is missing or its stored type is not
    // bool, so the check passes only if the carried property is present and true.
    bool castShadows = false;
    EXPECT_TRUE(spot->mMetaData->Get("$light.CastShadows", castShadows) && castShadows);
}

// The process ids of this process's children (the FBX reader).
std::vector<pid_t> childProcesses()
{
    // Gathers the children of every thread of this process. Each /proc/self/task/<tid>/children
    // file lists only the children that thread created.
    std::vector<pid_t> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        pid_t pid = 0;
        while (list >> pid)
            children.push_back(pid);
    }
    return children;
}

// Waits (at most 5 s) until the child `pid` has ended and awaits its
// parent's wait (its state in /proc is "Z").
void waitUntilEnded(pid_t pid)
{
    // 500 attempts of 10 ms each gives the 5 s limit.
    for (int attempt = 0; attempt < 500; ++attempt) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The command name in stat sits in parentheses and may itself contain spaces or ")", so
        // the state letter is found after the last ") ".
        const std::size_t afterName = text.rfind(") ");
        // If the process is already gone, the stat file cannot be opened and the text is empty.
        // The loop then keeps polling until the limit and reports a failure.
        if (afterName != std::string::npos && text[afterName + 2] == 'Z')
            return;
        usleep(10000);
    }
    ADD_FAILURE() << "process " << pid << " did not end";
}

// One reader serves read after read; a read that fails ends it, and a
// reader killed from outside is replaced, without the next file noticing.
TEST(IsolatedSceneRead, KeepsTheReaderUntilAReadFailsOrItIsKilled)
{
    const std::string good = importtest::fixtureFolder + "hierarchy.fbx";
    ReadFailure failure;
    ASSERT_TRUE(readFbxSceneIsolated(good, ReadLimits{}, failure)) << failure.error;
    // Exactly one child after a successful read shows that the reader stays alive between reads.
    const std::vector<pid_t> first = childProcesses();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(readFbxSceneIsolated(good, ReadLimits{}, failure)) << failure.error;
    EXPECT_EQ(childProcesses(), first) << "the second read used the same reader";

    const TempDir folder;
    // 4096 'Z' bytes are not an FBX file, so the isolated read must fail. TempDir::write returns
    // the path that is passed in.
    EXPECT_FALSE(readFbxSceneIsolated(folder.write("noise.fbx", std::string(4096, 'Z')), ReadLimits{}, failure));
    EXPECT_TRUE(childProcesses().empty()) << "a failed read ends its reader";
    ASSERT_TRUE(readFbxSceneIsolated(good, ReadLimits{}, failure)) << failure.error;
    const std::vector<pid_t> second = childProcesses();
    ASSERT_EQ(second.size(), 1u);
    // A different pid shows that the read after the failure started a fresh reader.
    EXPECT_NE(second, first);

    // The reader is killed from outside, and the test waits until it has ended, so the next read
    // meets a dead reader rather than one that is still dying.
    ASSERT_EQ(kill(second.front(), SIGKILL), 0);
    waitUntilEnded(second.front());
    // Stderr is captured so the test can show that replacing the reader writes nothing there.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(readFbxSceneIsolated(good, ReadLimits{}, failure)) << failure.error;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a killed reader is replaced silently";
}

// A memory file holding `bytes`, closed with the object.
class MemoryFile {
public:
    // memfd_create gives an anonymous in-memory file. MFD_CLOEXEC keeps the descriptor from
    // surviving an exec.
    explicit MemoryFile(const std::string& bytes) : fd(memfd_create("test", MFD_CLOEXEC))
    {
        EXPECT_TRUE(writeFully(fd, bytes.data(), bytes.size()));
    }
    // Copying is deleted so that two objects never close the same descriptor.
    ~MemoryFile() { close(fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string bytes() const
    {
        // The size comes from seeking to the end. pread then reads from offset 0 without depending
        // on the current offset.
        std::string text(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
        EXPECT_EQ(pread(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        return text;
    }

    const int fd;
};

struct DamagedArrays {
    const char* what;
    std::string bytes;
};

// uv-sets.fbx: one quad, four vertices, two triangles. The parent checks the
// arrays file against the scene before it copies anything.
TEST(SceneTransfer, ArraysThatDoNotFitTheSceneAreRefused)
{
    ReadFailure failure;
    auto scene = readFbxScene(importtest::fixtureFolder + "uv-sets.fbx", failure);
    ASSERT_TRUE(scene) << failure.error;
    // sendScene fills these two empty memory files: one with the structure, one with the meshes'
    // arrays.
    const MemoryFile structure(""), arrays("");
    std::string error;
    ASSERT_TRUE(sendScene(*scene, structure.fd, arrays.fd, error)) << error;
    const std::string sent = arrays.bytes();
    // More than 24 bytes are required so that the edits at bytes 0, 4 to 7 and the last four all
    // fall inside the data.
    ASSERT_GT(sent.size(), 24u);
    // The undamaged pair must be received first, so each refusal below can only come from its
    // damage.
    EXPECT_TRUE(receiveScene(structure.fd, arrays.fd, error)) << error;

    std::string moreVertices = sent;
    // Sets the first byte to 5 for a quad that has four vertices. This is the case labelled as a
    // vertex count other than the mesh's.
    moreVertices[0] = 5;
    std::string indexPastTheMesh = sent;
    // Replaces the last four bytes with a little-endian 4. Valid indices of the four vertices run
    // from 0 to 3.
    indexPastTheMesh.replace(indexPastTheMesh.size() - 4, 4, std::string("\x04\0\0\0", 4));
    std::string hugeFaceCount = sent;
    // Bytes 4 to 7 become 0x7fffffff, the largest int32, as the case labelled as a face count
    // beyond the data.
    hugeFaceCount.replace(4, 4, std::string("\xff\xff\xff\x7f", 4));
    const DamagedArrays cases[] = {
        {"cut short", sent.substr(0, sent.size() - 4)},
        {"data left over", sent + std::string(4, '\0')},
        {"vertex count other than the mesh's", moreVertices},
        {"vertex index past the mesh", indexPastTheMesh},
        {"face count beyond the data", hugeFaceCount},
        {"empty", ""},
    };
    for (const DamagedArrays& c : cases) {
        SCOPED_TRACE(c.what);
        // Each damaged arrays file is paired with the good structure file, so only the arrays
        // differ from the accepted send.
        const MemoryFile damaged(c.bytes);
        error.clear();
        EXPECT_FALSE(receiveScene(structure.fd, damaged.fd, error));
        // The prefix check shows the refusal comes from the array check and not from some other
        // failure.
        EXPECT_TRUE(error.starts_with("the meshes' arrays do not fit the scene: ")) << error;
    }
}

} // namespace
