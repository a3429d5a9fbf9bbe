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

// Resident memory of the run, in bytes: the peak, and what the counted kinds
// held at the highest of the samples taken after each loading step and each
// frame. `rest` is the peak less the counted kinds (code, libraries, the
// driver's own state, CPU-side data of the scenes, heap slack).
struct MemoryFigures {
    long long peak = 0;         // the process's peak resident set
    long long textures = 0;     // GL textures and renderbuffers, every level and face
    long long buffers = 0;      // GL vertex, index, instance and feedback buffers
    long long bufferCopies = 0; // the CPU copies those buffers keep
    long long audio = 0;        // the decoded soundtrack
    long long rest = 0;         // peak minus the above
    double sampledAt = 0.0;     // seconds of show time of the highest sample; negative while loading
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
    MemoryFigures memory;
};

std::string formatBenchTable(const BenchReport& report);
std::string formatBenchJson(const BenchReport& report);
