// The whole show rendered offline at 160x90 through the capture session, as
// prolusa-capture does it: the timeline runs to its end with no GL error,
// every sequence of the timeline gets frames, and each sequence whose scene
// is registered draws pictures, not a uniform colour. A sequence whose scene
// is not registered copies an empty texture and is left out of that check.
// Every pipeline the run draws is in data/pipelines.txt, which loading
// replays: a scene, shader or render state added without recording the list
// again would compile in the middle of the show.
#include "engine/gpu/PipelineWarmup.h"
#include "timeline/ResourceTables.h"
#include "tools/capture/CaptureSession.h"
#include "tools/capture/PipelineRecorder.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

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

// The keys of the shipped pipeline list, with picture-sized textures
// resolved at `picture`'s size.
std::set<std::string> shippedPipelines(nolvar::PictureSize picture)
{
    nolvar::PipelineWarmup list;
    EXPECT_TRUE(list.load("data/pipelines.txt"));
    std::set<std::string> keys;
    for (const nolvar::PipelineKey& key : list.getKeys())
        keys.insert(key.resolvedAt(picture).toText());
    return keys;
}

// The recorded keys the shipped list lacks, and the ones drawn with a
// program that has no source to build it from.
void expectShippedPipelines(const PipelineRecorder& recorder, nolvar::PictureSize picture)
{
    const std::set<std::string> shipped = shippedPipelines(picture);
    std::vector<std::string> missing;
    for (const std::string& text : recorder.getKeys()) {
        std::string error;
        const auto key = nolvar::PipelineKey::fromText(text, error);
        ASSERT_TRUE(key) << error;
        EXPECT_FALSE(key->program.empty()) << "a draw with a program built by hand cannot be warmed up: " << text;
        if (!shipped.count(key->resolvedAt(picture).toText()))
            missing.push_back(text);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " of the " << recorder.getKeys().size()
                                 << " pipelines drawn are not in data/pipelines.txt (record it again: "
                                    "prolusa-capture --record-pipelines data/pipelines.txt --size 640x360 --fps 10); "
                                    "the first: "
                                 << (missing.empty() ? "" : missing.front());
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

    const nolvar::PictureSize picture{160, 90};
    PipelineRecorder recorder(picture);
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
    expectShippedPipelines(recorder, picture);
    session.shutdown();
}

} // namespace
