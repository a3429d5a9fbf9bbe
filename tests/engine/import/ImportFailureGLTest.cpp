// Files that cannot be imported: a missing file, files that are not valid
// FBX, a folder and a file too large to read, damaged files on which Assimp
// crashes or allocates without bound, and a read that never ends. Each
// gives the two-line diagnostic and an empty scene, and the test process
// goes on. Assimp's error quoting a byte of the file stays on its line, and
// a file on which Assimp crashes only after it has read it keeps its scene,
// with one line that says so.
#include "ImportTestSupport.h"

#include "tests/support/GlTest.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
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

std::string importMessages(const std::string& path, std::shared_ptr<Scene>& scene,
                           const ImportOptions& options = {})
{
    testing::internal::CaptureStderr();
    scene = importScene(path.c_str(), options);
    return testing::internal::GetCapturedStderr();
}

// The import failed with "FbxImporter::Import() failed." and one line of
// reason that begins "reading <path> " and holds `reason`.
void expectImportStopped(const std::string& messages, const std::string& path, const std::string& reason)
{
    const std::string head = "FbxImporter::Import() failed.\nError returned: reading " + path + " ";
    EXPECT_TRUE(messages.starts_with(head)) << messages;
    EXPECT_NE(messages.find(reason), std::string::npos) << messages;
    EXPECT_TRUE(messages.ends_with("\n"));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 2) << messages;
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

// A folder is refused before the reader sees it, and so is a file larger
// than the importer reads (sparse here: nothing is written); the reader is
// kept.
TEST_F(ImportFailure, FoldersAndHugeFilesAreRefusedBeforeTheRead)
{
    const TempDir folder;
    const std::string huge = folder.write("huge.fbx", "");
    std::filesystem::resize_file(huge, largestFbxFile + 1);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {folder.path().string(), "a folder, not a file"},
        {huge, "257 MiB, more than the 256 MiB an FBX file may hold"},
    };
    for (const auto& c : cases) {
        std::shared_ptr<Scene> scene;
        EXPECT_EQ(importMessages(c.path, scene),
                  "FbxImporter::Initialize() failed.\nError returned: reading " + c.path + ": " + c.reason + "\n");
        EXPECT_FALSE(scene);
    }
}

// Made by tools/content/fbx/corrupt_fixtures.py: a value's type code
// overwritten with a line feed, which Assimp's error quotes.
TEST_F(ImportFailure, AnErrorQuotingTheFileStaysOnItsLine)
{
    const std::string path = fixtureFolder + "corrupt-vertex-colors-typecode.fbx";
    for (const bool isolated : {true, false}) {
        ImportOptions options;
        options.isolated = isolated;
        std::shared_ptr<Scene> scene;
        const std::string messages = importMessages(path, scene, options);
        EXPECT_FALSE(scene);
        EXPECT_TRUE(messages.starts_with("FbxImporter::Import() failed.\nError returned: reading " + path + ": "))
            << messages;
        EXPECT_TRUE(messages.ends_with("unexpected type code: \\x0a\n")) << messages;
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 2) << messages;
    }
}

// Made by tools/content/fbx/corrupt_fixtures.py: an object connection's id
// overwritten, after which Assimp frees part of the scene twice. The reader
// delivers the scene and dies freeing it: the scene is kept, one line says
// what happened (the crash report stays out), and the next file gets a new
// reader. Three times over: whether the crash report had reached the
// reader's log when the parent read it once depended on timing.
TEST_F(ImportFailure, AReaderThatCrashesAfterDeliveringIsToldOfInOneLine)
{
    const std::string path = fixtureFolder + "corrupt-skeleton-c.fbx";
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::shared_ptr<Scene> scene;
        const std::string messages = importMessages(path, scene);
        EXPECT_TRUE(scene);
        EXPECT_TRUE(messages.starts_with("warn: importScene: reading " + path +
                                         " delivered its scene, then the reader "))
            << messages;
        EXPECT_TRUE(messages.ends_with("; the scene is kept, and the next read starts a new reader\n")) << messages;
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
        std::shared_ptr<Scene> next;
        EXPECT_EQ(importMessages(fixtureFolder + "vertex-colors.fbx", next), "");
        EXPECT_TRUE(next);
    }
}

struct CorruptFile {
    const char* name;
    const char* reason;  // in the message after "reading <path> "
    bool sanitizerCatches; // a sanitizer build reports the crash itself and ends the child its own way
};

// Made by tools/content/fbx/corrupt_fixtures.py: importer fixtures with a
// few bytes overwritten (an object connection's parent id, an animation
// key's value, a skin cluster's vertex index, an animation stack template's
// start time) on which Assimp 5.2.5 crashes or allocates without bound.
// Read in this process, each would end it.
TEST_F(ImportFailure, CorruptFilesCostOnlyTheirOwnScene)
{
    ImportOptions options;
    options.limits.memoryBytes = std::size_t{256} << 20; // the blow-up reaches it in about a second
    const CorruptFile cases[] = {
        {"corrupt-vertex-colors-c.fbx", "crashed with signal SIGSEGV (Segmentation fault)", true},
        {"corrupt-two-stacks-keyvaluefloat.fbx", "exceeded the memory limit of 256 MiB", false},
        {"corrupt-skeleton-indexes.fbx", "crashed with signal SIGABRT (Aborted): ai_assert failure", false},
        {"corrupt-animation-localstart.fbx", "crashed with signal SIGABRT (Aborted): ai_assert failure", false},
    };
    for (const CorruptFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixtureFolder + c.name;
        std::shared_ptr<Scene> scene;
        const std::string messages = importMessages(path, scene, options);
        EXPECT_FALSE(scene);
        const bool sanitizerReport = sanitizedBuild && c.sanitizerCatches;
        expectImportStopped(messages, path, sanitizerReport ? "" : c.reason);
        if (sanitizerReport) {
            EXPECT_TRUE(messages.find("crashed with signal") != std::string::npos ||
                        messages.find("ended with exit status") != std::string::npos)
                << messages;
        }
        EXPECT_NO_GL_ERROR();
    }
    EXPECT_TRUE(importFixture("vertex-colors.fbx")) << "the next file imports as before";
}

// The reader process is a copy of this one, unwritten standard output
// included. On its way to an assertion failure Assimp writes to std::cerr,
// which first flushes std::cout: what this process had not yet written must
// not come out a second time from the reader. (The import is called
// directly: capturing standard error would flush standard output first.)
TEST_F(ImportFailure, ReaderNeverWritesThisProcesssPendingOutput)
{
    const TempDir folder;
    std::shared_ptr<Scene> scene;
    importMessages(folder.write("noise.fbx", std::string(4096, 'Z')), scene); // the next read forks a new reader
    testing::internal::CaptureStdout();
    std::cout << "pending, not yet flushed";
    EXPECT_FALSE(importScene((fixtureFolder + "corrupt-skeleton-indexes.fbx").c_str()));
    std::cout.flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pending, not yet flushed");
}

// A named pipe without a writer: opening it blocks for ever, as a file on
// a hung network mount would.
TEST_F(ImportFailure, ReadThatNeverEndsStopsAtTheTimeLimit)
{
    const TempDir folder;
    const std::string path = (folder.path() / "stalled.fbx").string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    ImportOptions options;
    options.limits.time = std::chrono::milliseconds(300);
    std::shared_ptr<Scene> scene;
    const std::string messages = importMessages(path, scene, options);
    EXPECT_FALSE(scene);
    expectImportStopped(messages, path, "exceeded the time limit of 300 ms");
}

// Read in this process, a file that Assimp cannot parse fails as it does in
// the child.
TEST_F(ImportFailure, InProcessReadReportsAssimpsError)
{
    const TempDir folder;
    const std::string path = folder.write("noise.fbx", std::string(4096, '\x5a'));
    ImportOptions options;
    options.isolated = false;
    std::shared_ptr<Scene> inProcess, isolated;
    const std::string direct = importMessages(path, inProcess, options);
    EXPECT_FALSE(inProcess);
    EXPECT_TRUE(direct.starts_with("FbxImporter::Import() failed.\nError returned: ")) << direct;
    EXPECT_EQ(importMessages(path, isolated), direct);
}

} // namespace
