// The benchmark's figures and their two renderings: an aligned text table
// and JSON. Frame times are wall time in milliseconds, each frame closed by
// glFinish(); loading times are seconds.
#pragma once

#include <string>
#include <vector>

// Frame count and time per frame of a set of frames, in milliseconds.
struct FrameTimeSummary {
    size_t frames = 0;
    double first = 0.0;  // ms: the first frame, which meets the sequence's pipelines first
    double median = 0.0; // ms
    double p95 = 0.0;    // ms: 95th percentile, nearest rank
    double max = 0.0;    // ms
};

// Summarises `milliseconds`, in frame order; all zero when it is empty.
FrameTimeSummary summarizeFrameTimes(std::vector<double> milliseconds);

struct SequenceTimes {
    std::string name; // the timeline's label: intro, room1, ...
    FrameTimeSummary summary;
};

// Seconds spent loading, by kind of work.
struct LoadingTimes {
    double shaderCompile = 0.0; // program rows
    double meshImport = 0.0;    // mesh rows
    double textureDecode = 0.0; // texture rows
    double sceneInit = 0.0;     // scene initialisation rows
    double warmup = 0.0;        // drawing every recorded pipeline once
    double other = 0.0;         // the rest of start-up: window, soundtrack, passes, timeline, composite
    double total = 0.0;         // the whole start-up
};

struct BenchReport {
    std::string renderer; // GL_RENDERER
    int width = 0;        // frame width in pixels
    int height = 0;       // frame height in pixels
    double fps = 0.0;     // frames per second of show time
    double from = 0.0;    // seconds of show time
    double to = 0.0;      // seconds of show time
    std::vector<SequenceTimes> sequences; // in timeline order, only those with frames
    FrameTimeSummary all;
    LoadingTimes loading;
};

std::string formatBenchTable(const BenchReport& report);
std::string formatBenchJson(const BenchReport& report);
