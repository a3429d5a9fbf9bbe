// The dev mode without a window: the command line, the key table, and what
// each transport action does at a given show time (jumps, pause, loop).
#include "app/DevControls.h"
#include "app/LaunchOptions.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(LaunchOptions, ParsesTheDevModeAndRefusesWhatItDoesNotKnow)
{
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
        std::string errorPart; // a piece of the error line, when refused
    };
    const Case cases[] = {
        {{}, true, ""},
        {{"--dev"}, true, ""},
        {{"--dev", "--at", "128.5", "--loop", "40", "56", "--size", "960x540", "--mute"}, true, ""},
        {{"--help"}, true, ""},
        {{"--at", "10"}, false, "add --dev"},
        {{"--dev", "--at"}, false, "--at needs a time"},
        {{"--dev", "--at", "-1"}, false, "'-1'"},
        {{"--dev", "--at", "12s"}, false, "'12s'"},
        {{"--dev", "--loop", "56", "40"}, false, "second later"},
        {{"--dev", "--loop", "40"}, false, "--loop needs two times"},
        {{"--dev", "--size", "960"}, false, "WIDTHxHEIGHT"},
        {{"--dev", "--size", "0x0"}, false, "'0x0'"},
        {{"--fullscreen"}, false, "unknown option '--fullscreen'"},
        {{"--dev", "--rocket"}, true, ""},
        {{"--dev", "--rocket", "--mute"}, true, ""},
        {{"--dev", "--rocket", "editor.local:1339"}, true, ""},
        {{"--rocket"}, false, "add --dev"},
        {{"--dev", "--rocket", "localhost:0"}, false, "port from 1 to 65535, not 'localhost:0'"},
        {{"--dev", "--rocket", "localhost:http"}, false, "'localhost:http'"},
        {{"--data", "/opt/show"}, true, ""},
        {{"--dev", "--data", "../checkout", "--at", "3"}, true, ""},
        {{"--data"}, false, "--data needs a folder"},
        {{"--data", ""}, false, "--data needs a folder"},
    };
    for (const Case& c : cases) {
        LaunchOptions options;
        std::string error;
        EXPECT_EQ(parseLaunchOptions(c.arguments, options, error), c.accepted) << testing::PrintToString(c.arguments);
        if (!c.accepted) {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
    LaunchOptions options;
    std::string error;
    ASSERT_TRUE(parseLaunchOptions(
        {"--dev", "--at", "128.5", "--loop", "40", "56", "--size", "960x540", "--mute", "--data", "../checkout"},
        options, error));
    EXPECT_EQ(options.dataFolder, "../checkout");
    EXPECT_TRUE(options.dev && options.loop && options.mute);
    EXPECT_EQ(options.at, 128.5);
    EXPECT_EQ(options.loopFrom, 40.0);
    EXPECT_EQ(options.loopTo, 56.0);
    EXPECT_EQ(options.width, 960);
    EXPECT_EQ(options.height, 540);
    EXPECT_FALSE(options.rocket);

    LaunchOptions rocket;
    ASSERT_TRUE(parseLaunchOptions({"--dev", "--rocket", "--mute"}, rocket, error));
    EXPECT_TRUE(rocket.rocket && rocket.mute);
    EXPECT_EQ(rocket.rocketAddress, "");
    ASSERT_TRUE(parseLaunchOptions({"--dev", "--rocket", "10.0.0.2:1339"}, rocket, error));
    EXPECT_EQ(rocket.rocketAddress, "10.0.0.2:1339");
}

TEST(DevKeys, EachKeyHasItsAction)
{
    struct Case {
        SDL_Keycode key;
        Uint16 modifiers;
        DevAction action;
    };
    const Case cases[] = {
        {SDLK_SPACE, KMOD_NONE, DevAction::TogglePause},  {SDLK_LEFT, KMOD_NONE, DevAction::Back},
        {SDLK_RIGHT, KMOD_NONE, DevAction::Forward},      {SDLK_LEFT, KMOD_LSHIFT, DevAction::BackBars},
        {SDLK_RIGHT, KMOD_RSHIFT, DevAction::ForwardBars}, {SDLK_PAGEUP, KMOD_NONE, DevAction::PreviousEvent},
        {SDLK_PAGEDOWN, KMOD_NONE, DevAction::NextEvent}, {SDLK_l, KMOD_NONE, DevAction::ToggleLoop},
        {SDLK_HOME, KMOD_NONE, DevAction::Rewind},        {SDLK_F1, KMOD_NONE, DevAction::ToggleHud},
        {SDLK_F12, KMOD_NONE, DevAction::Screenshot},     {SDLK_ESCAPE, KMOD_NONE, DevAction::Quit},
        {SDLK_a, KMOD_NONE, DevAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(devActionForKey(c.key, c.modifiers), c.action) << SDL_GetKeyName(c.key);
}

// Events of a small show: sequences cut at 16 and 40, a fade from 39 to 41.
const std::vector<double> events = {0.0, 16.0, 16.0, 39.0, 40.0, 40.0, 41.0, 56.0};
const ShowSpan room{16.0, 40.0};

TEST(DevTransport, JumpsFromTheCurrentTime)
{
    struct Case {
        DevAction action;
        double now;
        std::optional<double> target;
    };
    const Case cases[] = {
        {DevAction::Back, 20.0, 19.0},
        {DevAction::Back, 0.4, 0.0},
        {DevAction::Forward, 20.0, 21.0},
        {DevAction::BackBars, 20.0, 12.0},
        {DevAction::BackBars, 3.0, 0.0},
        {DevAction::ForwardBars, 20.0, 28.0},
        {DevAction::Rewind, 33.0, 0.0},
        {DevAction::NextEvent, 20.0, 39.0},
        {DevAction::NextEvent, 16.0, 39.0}, // the event at the current time is behind us
        {DevAction::NextEvent, 56.0, std::nullopt},
        {DevAction::PreviousEvent, 20.0, 16.0},
        {DevAction::PreviousEvent, 16.1, 0.0}, // just past an event: the one before it
        {DevAction::PreviousEvent, 10.0, 0.0},
        {DevAction::ToggleHud, 20.0, std::nullopt},
    };
    for (const Case& c : cases) {
        DevTransport transport(events);
        EXPECT_EQ(transport.apply(c.action, c.now, room), c.target)
            << "action " << static_cast<int>(c.action) << " at " << c.now;
    }
}

TEST(DevTransport, PauseAndHudToggleAndTheLoopWrapsAroundTheCurrentSequence)
{
    DevTransport transport(events);
    transport.apply(DevAction::TogglePause, 20.0, room);
    EXPECT_TRUE(transport.paused);
    transport.apply(DevAction::TogglePause, 20.0, room);
    EXPECT_FALSE(transport.paused);
    transport.apply(DevAction::ToggleHud, 20.0, room);
    EXPECT_FALSE(transport.hud);

    EXPECT_EQ(transport.wrap(45.0), std::nullopt) << "no loop yet";
    transport.apply(DevAction::ToggleLoop, 20.0, room);
    ASSERT_TRUE(transport.loop);
    EXPECT_EQ(transport.wrap(39.9), std::nullopt);
    EXPECT_EQ(transport.wrap(40.0), 16.0) << "at its end the loop starts again";
    EXPECT_EQ(transport.wrap(40.7), 16.0);
    EXPECT_EQ(transport.wrap(3.0), 16.0) << "a jump before the loop comes back into it";
    transport.apply(DevAction::ToggleLoop, 20.0, room);
    EXPECT_EQ(transport.wrap(40.0), std::nullopt);
}

} // namespace
