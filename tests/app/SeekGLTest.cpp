// Jumping in the show: a seek gives the frame a straight run at a fixed step
// gives, for sequences whose scenes keep no state beyond their clocks (the
// fractal flights, the warehouse and the outro, and transitions while only
// such a side is drawn), whether the jump goes forwards or back; a seek past the end ends
// the show and a seek back to 0 starts it again.
#include "app/Demo.h"
#include "app/MessageBox.h"
#include "show/Viewport.h"
#include "timeline/Sequence.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <vector>

namespace {

using Frame = std::vector<std::uint8_t>; // RGB rows of the 16:9 picture, bottom row first

class SeekShow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setMessageSink([](const char*, const char*) {});
        demo = new Demo(new DemoConfig(DemoConfig::offline(160, 90)));
        ready = demo->init();
    }

    void SetUp() override { ASSERT_TRUE(ready) << "Demo::init failed"; }

    static Frame frameAt(double seconds)
    {
        EXPECT_EQ(demo->renderFrameAt(seconds), 0) << "at " << seconds << " s";
        const Viewport viewport = demo->getViewport();
        Frame frame(static_cast<size_t>(viewport.width) * viewport.height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, letterboxOffset(demo->getWindowHeight(), viewport), viewport.width, viewport.height, GL_RGB,
                     GL_UNSIGNED_BYTE, frame.data());
        return frame;
    }

    static inline Demo* demo = nullptr;
    static inline bool ready = false;
};

TEST_F(SeekShow, AJumpGivesTheFrameOfAStraightRunForwardsAndBack)
{
    // The straight run: one frame a second of show time, plus the two
    // half seconds the table needs (the show time is taken from the clock,
    // so the step may vary without changing these scenes' frames).
    std::vector<double> times; // seconds of show time
    for (int second = 0; second <= 139; ++second) {
        times.push_back(second);
        if (second == 40 || second == 112)
            times.push_back(second + 0.5);
    }
    // In the fade into fractal1 (only its side drawn), in fractal1, in burn2,
    // in the fade into fractal2 (only its side drawn), in fractal2, in the outro.
    const std::vector<double> wanted = {40.5, 47.0, 85.0, 112.5, 120.0, 139.0};
    std::map<double, Frame> straight;
    for (double time : times) {
        Frame picture = frameAt(time);
        if (std::find(wanted.begin(), wanted.end(), time) != wanted.end())
            straight[time] = std::move(picture);
    }
    ASSERT_EQ(straight.size(), wanted.size());
    EXPECT_FALSE(straight[47.0] == straight[120.0]) << "the frames compared are pictures, not all alike";
    for (double time : {139.0, 47.0, 120.0, 85.0, 40.5, 112.5}) {
        demo->seek(time);
        EXPECT_EQ(demo->getState().frameDelta, 0.0f);
        EXPECT_TRUE(frameAt(time) == straight[time]) << "after a jump to " << time << " s";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SeekShow, AJumpPastTheEndEndsTheShowAndZeroStartsItAgain)
{
    demo->seek(1000.0);
    EXPECT_FLOAT_EQ(demo->getState().time, demo->getTimeline().endTime());
    EXPECT_EQ(demo->renderFrameAt(1000.0), -1);

    demo->seek(0.0);
    ASSERT_EQ(demo->renderFrameAt(0.0), 0);
    EXPECT_EQ(demo->getTimeline().getCurrent(), demo->getTimeline().getFirst());
    EXPECT_EQ(demo->getTimeline().getCurrent()->localTime, 0.0f);
    ASSERT_EQ(demo->renderFrameAt(2.5), 0);
    EXPECT_FLOAT_EQ(demo->getTimeline().getCurrent()->localTime, 2.5f);
}

} // namespace
