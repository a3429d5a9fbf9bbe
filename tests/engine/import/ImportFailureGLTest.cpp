// Files that cannot be imported: a missing file and files that are not
// valid FBX. Each gives the two-line diagnostic and an empty scene, and
// nothing crashes.
#include "ImportTestSupport.h"

#include "tests/support/GlTest.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <iterator>

using namespace nolvar;
using namespace importtest;

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct BrokenFile {
    const char* name;
    std::string bytes;
};

std::string importMessages(const std::string& path, std::shared_ptr<Scene>& scene)
{
    testing::internal::CaptureStderr();
    scene = importScene(path.c_str());
    return testing::internal::GetCapturedStderr();
}

using ImportFailure = GlTest;

TEST_F(ImportFailure, MissingFileCannotBeInitialised)
{
    std::shared_ptr<Scene> scene;
    const std::string path = fixtureFolder + "no-such-file.fbx";
    const std::string messages = importMessages(path, scene);
    EXPECT_FALSE(scene);
    EXPECT_TRUE(messages.starts_with("FbxImporter::Initialize() failed.\nError returned: ")) << messages;
    EXPECT_NE(messages.find(path), std::string::npos) << messages;
    EXPECT_TRUE(messages.ends_with("\n"));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 2);
}

TEST_F(ImportFailure, BrokenFilesCannotBeImported)
{
    const std::string valid = fileBytes(fixtureFolder + "animation.fbx");
    ASSERT_GT(valid.size(), 1000u);
    const BrokenFile cases[] = {
        {"empty.fbx", ""},
        {"noise.fbx", std::string(4096, '\x5a') + "not an fbx file"},
        {"header-only.fbx", valid.substr(0, 27)},
        {"truncated.fbx", valid.substr(0, valid.size() / 2)},
    };
    const TempDir folder;
    for (const BrokenFile& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Scene> scene;
        const std::string messages = importMessages(folder.write(c.name, c.bytes), scene);
        EXPECT_FALSE(scene);
        EXPECT_TRUE(messages.starts_with("FbxImporter::Import() failed.\nError returned: ")) << messages;
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 2) << messages;
        EXPECT_NO_GL_ERROR();
    }
}

} // namespace
