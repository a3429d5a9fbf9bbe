// The driver end to end on a real window: the main loop renders against its
// clock and ends on Escape, on closing the window, and when the last
// sequence ends, without drawing another frame; the dev mode's loop on the
// same show starts at its time, jumps on keys and keeps to its loop. The
// tests own the clock: it moves a fixed step with every frame drawn, so what
// they see does not depend on how long a frame takes (the first draws of a
// program compile it, which on a cold shader cache takes longer than the
// spans these tests play).
#include "app/Demo.h"
#include "app/DevHud.h"
#include "app/DevMode.h"
#include "timeline/SyncTracks.h"
#include "app/MessageBox.h"
#include "app/Window.h"
#include "timeline/Sequence.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const double frameStep = 1.0 / 30.0; // seconds the test's clock moves per frame drawn

// Records the clock of every frame it draws, can act on a given frame, and
// moves the test's clock on by one step.
class RecordingScene : public IScene {
public:
    void render(const TexturePtr&, Sequence*) override
    {
        times.push_back(Demo::instance->getState().time);
        deltas.push_back(Demo::instance->getState().frameDelta);
        clock += frameStep;
        if (onFrame)
            onFrame(static_cast<int>(times.size()));
    }
    std::vector<float> times;  // seconds
    std::vector<float> deltas; // seconds
    double clock = 0.0;        // seconds: the show's clock during the test
    std::function<void(int frame)> onFrame;
};

void pushEvent(SDL_Event event)
{
    event.common.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void pushKey(SDL_Scancode scancode, SDL_Keycode key)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = key;
    pushEvent(event);
}

void pushEscape()
{
    pushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
}

void pushWindowClose()
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = SDL_GetWindowID(Demo::instance->getWindow()->getHandle());
    pushEvent(event);
}

// One initialised Demo per process, as in the program: the loaded
// resources and process-wide textures belong to it. Each test replaces the
// timeline with one sequence of its own and restarts the show clock.
class DemoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setMessageSink([](const char*, const char*) {});
        auto* config = new DemoConfig{320, 180, -1};
        config->fullscreen = false;
        demo = new Demo(config);
        ready = demo->init();
    }
    static void TearDownTestSuite() { demo->shutdown(); }
    void TearDown() override { demo->setClock({}); }

    void SetUp() override
    {
        ASSERT_TRUE(ready) << "Demo::init failed";
        // The show's loop sees Escape as it enters the queue and leaves it
        // there; a test must not get keys an earlier one pressed.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        sequence.setScene(&scene);
        sequence.duration = 600.0f;
        sequence.init();
        demo->setClock({[this] { return scene.clock; }, [this](double seconds) { scene.clock = seconds; }});
        ASSERT_TRUE(demo->useTimeline(nullptr));
    }

    void startShow() { ASSERT_TRUE(demo->useTimeline(&sequence)); }

    static inline Demo* demo = nullptr;
    static inline bool ready = false;
    RecordingScene scene;
    Sequence sequence;
};

// First in the process: the very first frame's delta is 0.
TEST_F(DemoRun, TheShowEndsWithItsLastSequenceAndStartsWithAZeroDelta)
{
    sequence.duration = 0.25f;
    startShow();
    demo->run();
    ASSERT_EQ(scene.times.size(), 8u) << "frames at 0, 1/30, ... 7/30 s; the one at 8/30 s is past the end";
    EXPECT_EQ(scene.times.front(), 0.0f);
    EXPECT_EQ(scene.deltas.front(), 0.0f);
    EXPECT_EQ(demo->getTimeline().getCurrent(), nullptr);
    EXPECT_GE(demo->getState().time, 0.25f);
    for (size_t i = 1; i < scene.times.size(); ++i)
        EXPECT_NEAR(scene.times[i] - scene.times[i - 1], frameStep, 1e-5) << "the show time follows the clock";
}

TEST_F(DemoRun, EscapeDuringTheShowEndsTheLoopBeforeTheNextFrame)
{
    startShow();
    scene.onFrame = [](int frame) {
        if (frame == 3)
            pushEscape();
    };
    demo->run();
    EXPECT_EQ(scene.times.size(), 3u);
}

TEST_F(DemoRun, NothingToShowReturnsAtOnce)
{
    demo->run();
    EXPECT_TRUE(scene.times.empty());
}

TEST_F(DemoRun, ClosingTheWindowEndsTheLoop)
{
    startShow();
    scene.onFrame = [](int frame) {
        if (frame == 2)
            pushWindowClose();
    };
    demo->run();
    EXPECT_EQ(scene.times.size(), 2u);
    EXPECT_TRUE(demo->getWindow()->quitRequested());
}

// `prolusa --dev --at <at> --mute`.
LaunchOptions devOptions(double at)
{
    LaunchOptions options;
    options.dev = true;
    options.at = at;
    options.mute = true;
    return options;
}

// `prolusa --dev --at <from> --loop <from> <to> --mute`.
LaunchOptions devLoopOptions(double from, double to)
{
    LaunchOptions options = devOptions(from);
    options.loop = true;
    options.loopFrom = from;
    options.loopTo = to;
    return options;
}

// The dev mode's loop on the same show: it starts at --at, a key jumps, the
// HUD draws over every frame, and Escape ends the loop after its frame.
TEST_F(DemoRun, DevModeStartsAtItsTimeJumpsOnAKeyAndEndsOnEscape)
{
    startShow();
    LaunchOptions options = devOptions(2.0);
    pushKey(SDL_SCANCODE_RIGHT, SDLK_RIGHT); // one second on
    scene.onFrame = [](int frame) {
        if (frame == 3)
            pushEscape();
    };
    DevMode(*demo, options).run();
    ASSERT_EQ(scene.times.size(), 3u);
    EXPECT_NEAR(scene.times.front(), 3.0f, 1e-5);
    EXPECT_NEAR(scene.times.back(), 3.0f + 2 * frameStep, 1e-5);
}

// The track editor in the loop: T opens it, Insert keys the first track at
// the cursor, then Escape asks instead of quitting, and D quits unsaved.
TEST_F(DemoRun, DevModeAsksBeforeQuittingWithAnUnsavedKey)
{
    startShow();
    const LaunchOptions options = devLoopOptions(2.0, 2.5);
    const std::string track = listTrackNames("data/tracks/sync").front();
    const std::size_t keysBefore = demo->getState().sync->editTrack(track)->keys.size();
    pushKey(SDL_SCANCODE_T, SDLK_t);
    scene.onFrame = [](int frame) {
        if (frame == 2)
            pushKey(SDL_SCANCODE_INSERT, SDLK_INSERT);
        if (frame == 3)
            pushEscape();
        if (frame == 6)
            pushKey(SDL_SCANCODE_D, SDLK_d);
    };
    DevMode(*demo, options).run();
    EXPECT_EQ(demo->getState().sync->editTrack(track)->keys.size(), keysBefore + 1) << track;
    EXPECT_GE(scene.times.size(), 6u) << "Escape with a key unsaved quit without asking";
    EXPECT_LE(scene.times.size(), 7u) << "D did not quit";
}

// With --loop the show goes back to the loop's start when the music passes
// its end, and never draws outside it.
TEST_F(DemoRun, DevModeLoopStaysInsideItsSpan)
{
    startShow();
    const LaunchOptions options = devLoopOptions(1.0, 1.25);
    bool wrapped = false;
    scene.onFrame = [&](int frame) {
        const std::size_t count = scene.times.size();
        wrapped = wrapped || (count > 1 && scene.times[count - 1] < scene.times[count - 2]);
        if (wrapped || frame == 5000)
            pushEscape();
    };
    DevMode(*demo, options).run();
    EXPECT_TRUE(wrapped) << "the loop never went back to its start";
    for (float time : scene.times) {
        EXPECT_GE(time, 1.0f);
        EXPECT_LE(time, 1.25f + frameStep) << "one frame may pass the end before the wrap";
    }
}

// Escape pressed before loading: init stops before the first row and
// reports failure; shutdown still releases the stream and the window.
TEST(DemoLoading, EscapeDuringLoadingEndsInitWithoutAShow)
{
    setMessageSink([](const char*, const char*) {});
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    pushEscape();
    DemoConfig config{320, 180, -1};
    config.fullscreen = false;
    Demo demo(&config);
    EXPECT_FALSE(demo.init());
    EXPECT_EQ(demo.getResources().loaded, 0u);
    EXPECT_LT(demo.getResources().progress, 1.0f);
    demo.shutdown();
    EXPECT_EQ(demo.getWindow()->getHandle(), nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
