// The whole show rendered offline at 160x90 through the capture session, as
// prolusa-capture does it: the timeline runs to its end with no GL error,
// every sequence of the timeline gets frames, and each sequence whose scene
// is registered draws pictures, not a uniform colour. A sequence whose scene
// is not registered copies an empty texture and is left out of that check.
#include "timeline/ResourceTables.h"
#include "tools/capture/CaptureSession.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <map>

namespace {

// Mean and variance of all channel values of a frame, in 0..255 units.
struct PixelStats {
    double mean = 0.0;
    double variance = 0.0;
};

PixelStats measure(const std::vector<std::uint8_t>& rgb)
{
    PixelStats stats;
    if (rgb.empty())
        return stats;
    double sum = 0.0;
    double squares = 0.0;
    for (std::uint8_t value : rgb) {
        sum += value;
        squares += static_cast<double>(value) * value;
    }
    double count = static_cast<double>(rgb.size());
    stats.mean = sum / count;
    stats.variance = squares / count - stats.mean * stats.mean;
    return stats;
}

// A frame with pictures in it: not black, and not one flat colour.
bool hasPicture(const PixelStats& stats)
{
    const double darkest = 2.0;       // mean level of a visible picture
    const double flattest = 4.0;      // variance of a flat colour with film grain
    return stats.mean > darkest && stats.variance > flattest;
}

struct SequenceFrames {
    size_t frames = 0;
    size_t withPicture = 0;
    size_t wrongSize = 0;
};

TEST(CaptureShow, TheWholeShowRunsToItsEndAndRegisteredScenesDrawPictures)
{
    CaptureOptions options;
    options.width = 160;
    options.height = 90;
    options.fps = 4.0; // enough frames of every sequence; the particle scenes are heavy on llvmpipe
    options.quiet = true;
    CaptureSession session(options);
    ASSERT_TRUE(session.init()) << "the demo did not start";

    std::map<std::string, SequenceFrames> bySequence;
    size_t expectedIndex = 0;
    bool inOrder = true;
    bool rendered = session.render(
        [&](const CapturedFrame& frame) {
            SequenceFrames& counts = bySequence[frame.sequence];
            ++counts.frames;
            if (frame.rgb->size() != static_cast<size_t>(frame.width) * frame.height * 3 || frame.width != 160 ||
                frame.height != 90)
                ++counts.wrongSize;
            if (hasPicture(measure(*frame.rgb)))
                ++counts.withPicture;
            inOrder = inOrder && frame.index == expectedIndex++;
            return true;
        },
        true, nullptr);

    EXPECT_TRUE(rendered);
    EXPECT_TRUE(session.reachedEnd()) << "the last sequence's end event was not reached";
    EXPECT_EQ(session.framesWithGlErrors(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(inOrder);
    EXPECT_GE(session.frameRecords().size() + 1, session.plannedFrames());
    for (const TimelineRow& row : timelineTable()) {
        const SequenceFrames& counts = bySequence[row.sequence];
        EXPECT_GT(counts.frames, 0u) << row.sequence << " was never on screen";
        EXPECT_EQ(counts.wrongSize, 0u) << row.sequence;
        if (!session.isSceneRegistered(row.sequence))
            continue;
        // Cuts and fades through black may leave a few dark frames.
        EXPECT_GE(counts.withPicture * 10, counts.frames * 8)
            << row.sequence << " (scene " << row.scene << "): " << counts.withPicture << " of " << counts.frames
            << " frames show a picture";
    }
    session.shutdown();
}

} // namespace
