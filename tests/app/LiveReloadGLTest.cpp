// Live reload on a real context, over a temporary data folder: a shader
// edited into an error keeps the program that ran and reports once; edited
// back, the new program is used; an edited include rebuilds every program
// that includes it; inotify reports a save; a rewritten track file and an
// edited track source change what the tracks read.
#include "app/LiveReload.h"
#include "engine/gpu/Program.h"
#include "tests/support/GlTest.h"
#include "tests/support/TempDir.h"
#include "timeline/SyncTracks.h"
#include "timeline/TrackFile.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace {

using nolvar::Program;
using testing::HasSubstr;

// This vertex shader is shared by every program the tests build.
const char* const vertexText = "#version 330 core\n"
                               "layout(location = 0) in vec4 position;\n"
                               "void main() { gl_Position = position; }\n";
// Both fragment shaders include this file, so editing it must rebuild both programs.
const char* const commonText = "vec4 tint() { return vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char* const firstText = "#version 330 core\n"
                              "#include \"common.glsl\"\n"
                              "out vec4 colour;\n"
                              "void main() { colour = tint(); }\n";
// This differs from the first shader only in scaling tint(), which gives a second program that
// also depends on common.glsl.
const char* const secondText = "#version 330 core\n"
                               "#include \"common.glsl\"\n"
                               "out vec4 colour;\n"
                               "void main() { colour = 0.5 * tint(); }\n";

class LiveReloadGL : public GlTest {
protected:
    // Every path points into the temporary folder. The .keep files are written only so that the
    // tracks, textures and source folders exist.
    void SetUp() override
    {
        GlTest::SetUp();
        paths.shaders = (data.path() / "shaders").string();
        paths.tracks = (data.path() / "tracks").string();
        paths.textures = (data.path() / "textures").string();
        paths.trackSource = (data.path() / "source" / "sync.tracks").string();
        vertex = data.write("shaders/quad_vert.glsl", vertexText);
        data.write("shaders/common.glsl", commonText);
        first = data.write("shaders/first_frag.glsl", firstText);
        second = data.write("shaders/second_frag.glsl", secondText);
        data.write("tracks/.keep", "");
        data.write("textures/.keep", "");
        data.write("source/.keep", "");
        // A track named demo.flash is read from tracks/sync_demo.flash.track under this prefix, as
        // the track test shows. The tracks are opened before LiveReload is built because it takes
        // them in its constructor.
        sync.open((data.path() / "tracks" / "sync").c_str());
        reload = std::make_unique<LiveReload>(sync, paths);
    }

    // The returned holder is shared with the reload machinery, which swaps the program inside it;
    // the tests see this as a change of id on the same object.
    std::shared_ptr<Program> build(const std::string& fragment) { return Program::build({vertex, fragment, "", {}}); }

    TempDir data;
    LiveReloadPaths paths;
    std::string vertex, first, second;
    SyncTracks sync;
    // Held by pointer so that it can be built in SetUp, after the tracks are open and the paths
    // are filled in.
    std::unique_ptr<LiveReload> reload;
};

TEST_F(LiveReloadGL, AFailedEditKeepsTheRunningProgramAndAFixedOneReplacesIt)
{
    std::shared_ptr<Program> program = build(first);
    ASSERT_TRUE(program->linked);
    const GLuint running = program->id;

    // The shader now has a syntax error (colour = ;), so compilation must fail.
    data.write("shaders/first_frag.glsl", "#version 330 core\nout vec4 colour;\nvoid main() { colour = ; }\n");
    // Standard error is captured because the failure is expected to be printed there as well as
    // returned by failure().
    testing::internal::CaptureStderr();
    reload->fileChanged(first);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(program->id, running) << "the last good program keeps running";
    EXPECT_TRUE(program->linked);
    EXPECT_THAT(reload->failure(), HasSubstr(first));
    EXPECT_THAT(reload->failure(), HasSubstr("compilation failed"));
    EXPECT_THAT(printed, HasSubstr("compilation failed")) << "reported on standard error";

    // The fixed shader declares a new uniform, so hasUniform tells the rebuilt program apart from
    // the one that kept running.
    data.write("shaders/first_frag.glsl", "#version 330 core\nuniform float gain;\nout vec4 colour;\n"
                                          "void main() { colour = vec4(gain); }\n");
    reload->fileChanged(first);
    // A successful rebuild clears the earlier failure message.
    EXPECT_EQ(reload->failure(), "");
    EXPECT_NE(program->id, running);
    EXPECT_TRUE(program->hasUniform("gain")) << "the holder draws with the new program";
    EXPECT_NO_GL_ERROR();
}

TEST_F(LiveReloadGL, AnEditedIncludeRebuildsEveryProgramThatIncludesIt)
{
    std::shared_ptr<Program> a = build(first);
    std::shared_ptr<Program> b = build(second);
    const GLuint idA = a->id, idB = b->id;
    // The include now declares a uniform, and both rebuilt programs must expose it.
    data.write("shaders/common.glsl", "uniform vec4 shade;\nvec4 tint() { return shade; }\n");
    // The changed path is the include itself, not either fragment shader.
    reload->fileChanged((data.path() / "shaders" / "common.glsl").string());
    EXPECT_NE(a->id, idA);
    EXPECT_NE(b->id, idB);
    EXPECT_TRUE(a->hasUniform("shade") && b->hasUniform("shade"));
    EXPECT_THAT(reload->log().back(), HasSubstr("programs rebuilt"));
    EXPECT_NO_GL_ERROR();
}

TEST_F(LiveReloadGL, ASavedFileIsSeenThroughTheWatcher)
{
    // The watcher must be started before poll() reports anything. poll() returns 0 before any
    // write and 1 after the single save.
    ASSERT_TRUE(reload->start());
    std::shared_ptr<Program> program = build(second);
    const GLuint running = program->id;
    EXPECT_EQ(reload->poll(), 0) << "nothing changed yet";
    data.write("shaders/second_frag.glsl", "#version 330 core\nuniform vec4 shade;\nout vec4 colour;\n"
                                           "void main() { colour = shade; }\n");
    EXPECT_EQ(reload->poll(), 1);
    EXPECT_NE(program->id, running);
    EXPECT_NO_GL_ERROR();
}

TEST_F(LiveReloadGL, RewrittenTracksAreReadAgain)
{
    const std::string trackFile = (data.path() / "tracks" / "sync_demo.flash.track").string();
    // The first write is picked up when the track is first read.
    ASSERT_TRUE(writeTrackFile(trackFile, {{0, 0.25f, 0}}));
    EXPECT_EQ(sync.getValue("demo.flash"), 0.25f);
    ASSERT_TRUE(writeTrackFile(trackFile, {{0, 0.75f, 0}}));
    // A rewrite without a reload notice leaves the value that was already loaded.
    EXPECT_EQ(sync.getValue("demo.flash"), 0.25f) << "a loaded track stays until reloaded";
    reload->fileChanged(trackFile);
    EXPECT_EQ(sync.getValue("demo.flash"), 0.75f);

    // The text source goes through the track compiler into the track files.
    data.write("source/sync.tracks", "track demo.flash\n  0:1  0.5  step\n");
    reload->fileChanged(paths.trackSource);
    EXPECT_EQ(reload->failure(), "");
    EXPECT_EQ(sync.getValue("demo.flash"), 0.5f);

    data.write("source/sync.tracks", "track demo.flash\n  0:1  not-a-number  step\n");
    testing::internal::CaptureStderr();
    reload->fileChanged(paths.trackSource);
    // The printed text is thrown away; only the failure message is checked.
    testing::internal::GetCapturedStderr();
    EXPECT_THAT(reload->failure(), HasSubstr("track compiler failed"));
    EXPECT_EQ(sync.getValue("demo.flash"), 0.5f) << "a failed compile leaves the tracks as they were";
}

} // namespace
