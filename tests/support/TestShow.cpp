// The shared state tests publish in place of the driver's.
#include "tests/support/TestShow.h"

#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Texture.h"
#include "timeline/TrackFile.h"

#include <string>

TestShow::TestShow()
{
    // The state points into members of this object, so it is valid only while this object lives;
    // the destructor clears the published instance for that reason.
    state.sync = &sync;
    state.resources = &resources;
    // Tracks are read from "<tracks>/sync_<name>.track"; the folder starts empty, so every track
    // reads zero until setTrack writes one.
    sync.open((tracks.path() / "sync").c_str());
    useViewport(160);
    ShowState::instance = &state;
}

TestShow::~TestShow()
{
    ShowState::instance = nullptr;
}

void TestShow::useViewport(int width, int windowHeight)
{
    state.windowWidth = width;
    // A negative height means a square window, so useViewport(160) gives a 160×160 window.
    state.windowHeight = windowHeight < 0 ? width : windowHeight;
    state.viewport = viewportForWindow(width);
}

void TestShow::makeTargets()
{
    state.frameBuffer = std::make_shared<nolvar::FrameBuffer>();
}

void TestShow::setTrack(const char* name, float value)
{
    writeTrackFile((tracks.path() / (std::string("sync_") + name + ".track")).string(), {{0, value, 0}});
    // Reopening starts a fresh set, so a track already read picks up the newly written file.
    sync.open((tracks.path() / "sync").c_str());
}

std::shared_ptr<nolvar::Texture> TestShow::outputTexture() const
{
    return nolvar::createRenderTexture(state.viewport.width, state.viewport.height);
}

void ShowTest::SetUp()
{
    GlTest::SetUp();
    show = std::make_unique<TestShow>();
    show->makeTargets();
}

void ShowTest::TearDown()
{
    // The show and its framebuffer are released before the GL fixture's own teardown runs.
    show.reset();
    GlTest::TearDown();
}
