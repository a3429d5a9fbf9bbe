// The driver end to end on a real window: the main loop renders against the
// music clock (or its fallback timer) and ends on Escape, on closing the
// window, and when the last sequence ends, without drawing another frame.
#include "app/Demo.h"
#include "app/MessageBox.h"
#include "app/Window.h"
#include "timeline/Sequence.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Records the clock of every frame it draws and can act on a given frame.
class RecordingScene : public IScene {
public:
    void render(const TexturePtr&, Sequence*) override
    {
        times.push_back(Demo::instance->getState().time);
        deltas.push_back(Demo::instance->getState().frameDelta);
        if (onFrame)
            onFrame(static_cast<int>(times.size()));
    }
    std::vector<float> times;  // seconds
    std::vector<float> deltas; // seconds
    std::function<void(int frame)> onFrame;
};

void pushEvent(SDL_Event event)
{
    event.common.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void pushEscape()
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    event.key.keysym.sym = SDLK_ESCAPE;
    pushEvent(event);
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

    void SetUp() override
    {
        ASSERT_TRUE(ready) << "Demo::init failed";
        sequence.setScene(&scene);
        sequence.duration = 600.0f;
        sequence.init();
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
    ASSERT_GE(scene.times.size(), 2u);
    EXPECT_EQ(scene.times.front(), 0.0f);
    EXPECT_EQ(scene.deltas.front(), 0.0f);
    EXPECT_EQ(demo->getTimeline().getCurrent(), nullptr);
    EXPECT_GE(demo->getState().time, 0.25f);
    for (size_t i = 1; i < scene.times.size(); ++i)
        EXPECT_GE(scene.times[i], scene.times[i - 1]) << "the clock never runs backwards";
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
