// One offline run of the show: the demo initialised in a hidden window with
// its loading stages timed, then driven frame by frame by a clock that the
// session steps itself (fixed interval, independent of how fast frames
// render). Frames before the requested span are rendered but not handed
// out, because scenes keep state from frame to frame.
#pragma once

#include "app/DemoConfig.h"
#include "tools/capture/BenchReport.h"
#include "tools/capture/CaptureOptions.h"
#include "tools/capture/MemorySampler.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class Demo;
class Sequence;

// One frame of the span, handed to the sink.
struct CapturedFrame {
    size_t index = 0;       // 0 for the span's first frame
    double time = 0.0;      // seconds of show time
    std::string sequence;   // label of the sequence on screen
    int width = 0;          // pixels
    int height = 0;         // pixels
    const std::vector<std::uint8_t>* rgb = nullptr; // top-down rows, empty unless pixels were read
};

struct FrameRecord {
    double time = 0.0;        // seconds of show time
    std::string sequence;     // label of the sequence on screen, or "from>to" during a transition
    double milliseconds = 0.0; // wall time of render + glFinish
};

class CaptureSession {
public:
    using FrameSink = std::function<bool(const CapturedFrame&)>;
    using Progress = std::function<void(size_t done, size_t total)>;

    explicit CaptureSession(const CaptureOptions& options);

    // Opens the hidden window and loads the show, timing each loading stage;
    // false when the demo could not start (the reason is on standard error).
    bool init();
    // Renders up to the end of the span; `sink` gets every frame of it (with
    // pixels when `readPixels`). `progress` is told after each frame, the
    // seeking frames before the span included. False when the sink refused
    // a frame or the span starts after the show ends.
    bool render(const FrameSink& sink, bool readPixels, const Progress& progress);
    void shutdown();

    // Size of the frames: the 16:9 picture inside the window, in pixels.
    static void frameSize(int windowWidth, int windowHeight, int& width, int& height);
    double showEnd() const;        // seconds: the time of the timeline's last event
    double spanEnd() const;        // seconds: --to, or the end of the show
    size_t plannedFrames() const;  // frames of the span
    bool reachedEnd() const { return ended; }
    size_t framesWithGlErrors() const { return glErrorFrames; }
    size_t framesRendered() const { return drawn; } // seeking included
    const std::vector<FrameRecord>& frameRecords() const { return records; }
    const LoadingTimes& loadingTimes() const { return loading; }
    // The benchmark figures of the frames rendered so far.
    BenchReport benchReport() const;
    bool isSceneRegistered(const std::string& sequence) const;
    Demo& getDemo() { return *demo; }

private:
    void timeLoadStep(int stage, double seconds);
    void nameSequences();
    size_t seekToTheSpan(const Progress& progress);
    std::string onScreenLabel();
    CapturedFrame capturedFrame(size_t index, const FrameRecord& record, bool readPixels);
    void runToTheEnd(size_t total);
    bool renderTimedFrame(double time, double& milliseconds);
    void readFrame();
    void checkGlErrors(double time);

    CaptureOptions options;
    DemoConfig config;
    Demo* demo = nullptr; // lives to the end of the process, like the program's
    LoadingTimes loading;
    MemorySampler memory;
    std::map<const Sequence*, std::string> sequenceNames;
    std::map<std::string, std::string> sceneOfSequence; // sequence label -> scene name
    std::vector<FrameRecord> records;
    std::vector<std::uint8_t> pixels; // top-down RGB of the last frame read
    bool ended = false;
    size_t glErrorFrames = 0;
    size_t drawn = 0; // frames rendered, seeking included
};
