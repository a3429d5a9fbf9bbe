// The offline driver loop around `Demo`: fixed-step clock, timed loading
// stages, wall-clock frame timing closed by glFinish(), letterboxed
// read-back flipped to top-down rows.
#include "tools/capture/CaptureSession.h"

#include "app/Demo.h"
#include "app/FrameImage.h"
#include "app/Music.h"
#include "app/Window.h"
#include "show/Viewport.h"
#include "timeline/ResourceTables.h"
#include "timeline/Sequence.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Loader stages, in the loader's order: programs, meshes, textures, passes,
// transitions, scenes, timeline.
enum LoaderStage { Programs = 0, Meshes = 1, Textures = 2, Scenes = 5 };

// Slack when comparing show times computed from frame numbers.
const double timeEpsilon = 1e-9; // seconds

} // namespace

CaptureSession::CaptureSession(const CaptureOptions& options)
    : options(options), config(DemoConfig::offline(options.width, options.height))
{
    config.antialiasing = options.antialiasing;
}

bool CaptureSession::init()
{
    demo = new Demo(&config);
    demo->setLoadStep([this](DemoResources& resources) {
        int stage = resources.getStage();
        Clock::time_point start = Clock::now();
        resources.loadNext();
        glFinish();
        timeLoadStep(stage, secondsSince(start));
        memory.sample(-1.0);
    });
    Clock::time_point start = Clock::now();
    bool ready = demo->init();
    loading.total = secondsSince(start);
    loading.warmup = demo->getWarmupSeconds();
    loading.other = std::max(0.0, loading.total - loading.shaderCompile - loading.meshImport -
                                      loading.textureDecode - loading.sceneInit - loading.warmup);
    if (!ready)
        return false;
    nameSequences();
    glGetError(); // start the per-frame checks from a clean queue
    return true;
}

void CaptureSession::timeLoadStep(int stage, double seconds)
{
    switch (stage) {
    case Programs: loading.shaderCompile += seconds; break;
    case Meshes: loading.meshImport += seconds; break;
    case Textures: loading.textureDecode += seconds; break;
    case Scenes: loading.sceneInit += seconds; break;
    default: break; // counted in `other` as part of the whole start-up
    }
}

// The chain from the first sequence follows the timeline table row by row.
void CaptureSession::nameSequences()
{
    auto table = timelineTable();
    size_t row = 0;
    for (const Sequence* sequence = demo->getTimeline().getFirst(); sequence; sequence = sequence->next, ++row) {
        std::string label = row < table.size() ? table[row].sequence : "sequence" + std::to_string(row + 1);
        sequenceNames[sequence] = label;
        if (row < table.size())
            sceneOfSequence[label] = table[row].scene;
    }
}

bool CaptureSession::isSceneRegistered(const std::string& sequence) const
{
    auto found = sceneOfSequence.find(sequence);
    return found != sceneOfSequence.end() && demo->getResources().getScene(found->second) != nullptr;
}

double CaptureSession::showEnd() const
{
    return demo->getTimeline().endTime();
}

double CaptureSession::spanEnd() const
{
    if (options.single)
        return options.from;
    return options.to >= 0.0 ? std::min(options.to, showEnd()) : showEnd();
}

size_t CaptureSession::plannedFrames() const
{
    if (options.single)
        return 1;
    double span = spanEnd() - options.from;
    return span > 0.0 ? static_cast<size_t>(std::ceil(span * options.fps - timeEpsilon)) : 0;
}

void CaptureSession::frameSize(int windowWidth, int windowHeight, int& width, int& height)
{
    pictureSize(windowWidth, windowHeight, width, height);
}

bool CaptureSession::render(const FrameSink& sink, bool readPixels, const Progress& progress)
{
    if (options.from >= showEnd()) {
        std::fprintf(stderr, "prolusa-capture: show time %g s is not before the end of the show (%g s)\n",
            options.from, showEnd());
        return false;
    }
    const size_t seekFrames = seekToTheSpan(progress);
    if (ended)
        return true;
    const size_t total = plannedFrames();
    for (size_t index = 0; index < total; ++index) {
        const double time = options.from + static_cast<double>(index) / options.fps;
        FrameRecord record{time, "", 0.0};
        if (!renderTimedFrame(time, record.milliseconds))
            return true;
        record.sequence = onScreenLabel();
        records.push_back(record);
        if (!sink(capturedFrame(index, record, readPixels)))
            return false;
        if (progress)
            progress(drawn, seekFrames + total);
    }
    if (!options.single && options.to < 0.0)
        runToTheEnd(total);
    return true;
}

// What the frame just drawn showed: the sequence on screen, or during a
// transition "from>to" (such a frame draws both sequences, so it is
// measured apart from either).
std::string CaptureSession::onScreenLabel()
{
    const Timeline& timeline = demo->getTimeline();
    if (timeline.getTransition() && timeline.getTransitionFrom() && timeline.getTransitionTo())
        return sequenceNames[timeline.getTransitionFrom()] + ">" + sequenceNames[timeline.getTransitionTo()];
    return sequenceNames[timeline.getCurrent()];
}

// Brings the show to the span's start: a jump, or with --exact-seek the
// frames before the span on the same fixed step from 0 (rendered, not
// handed out). The number of those frames.
size_t CaptureSession::seekToTheSpan(const Progress& progress)
{
    if (!options.exactSeek) {
        if (options.from > 0.0)
            demo->seek(options.from);
        return 0;
    }
    const auto seekFrames = static_cast<size_t>(std::max(0.0, std::ceil((options.from - timeEpsilon) * options.fps)));
    for (size_t step = 0; step < seekFrames; ++step) {
        double ignored;
        if (!renderTimedFrame(static_cast<double>(step) / options.fps, ignored))
            break;
        if (progress)
            progress(drawn, seekFrames + plannedFrames());
    }
    return seekFrames;
}

// Frame `index` of the span as the sink gets it, with the pixels read back
// when `readPixels`.
CapturedFrame CaptureSession::capturedFrame(size_t index, const FrameRecord& record, bool readPixels)
{
    CapturedFrame frame;
    frame.index = index;
    frame.time = record.time;
    frame.sequence = record.sequence;
    frameSize(demo->getWindowWidth(), demo->getWindowHeight(), frame.width, frame.height);
    if (readPixels) {
        readFrame();
        frame.rgb = &pixels;
    }
    return frame;
}

// Without --to the span runs to the end of the timeline: the next steps
// dispatch the last end event. The show time is single precision, so the
// step at the end's time may fall just short of it; a second step makes
// sure.
void CaptureSession::runToTheEnd(size_t total)
{
    const size_t stepsToTheEnd = 2;
    for (size_t extra = 0; !ended && extra < stepsToTheEnd; ++extra) {
        double ignored;
        renderTimedFrame(options.from + static_cast<double>(total + extra) / options.fps, ignored);
    }
}

bool CaptureSession::renderTimedFrame(double time, double& milliseconds)
{
    while (demo->getWindow()->pollMessage()) {
    }
    Clock::time_point start = Clock::now();
    int result = demo->renderFrameAt(time);
    glFinish();
    milliseconds = secondsSince(start) * 1000.0;
    memory.sample(time);
    checkGlErrors(time);
    if (result < 0) {
        ended = true;
        return false;
    }
    ++drawn;
    return true;
}

void CaptureSession::checkGlErrors(double time)
{
    GLenum first = glGetError();
    if (first == GL_NO_ERROR)
        return;
    while (glGetError() != GL_NO_ERROR) {
    }
    if (glErrorFrames++ == 0) {
        std::fprintf(stderr, "prolusa-capture: GL error 0x%04x in the frame at show time %.3f s\n", first, time);
        std::fflush(stderr);
    }
}

void CaptureSession::readFrame()
{
    int width = 0;
    int height = 0;
    pixels = readPicture(demo->getWindowWidth(), demo->getWindowHeight(), width, height);
}

BenchReport CaptureSession::benchReport() const
{
    BenchReport report;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    report.renderer = renderer ? renderer : "unknown";
    frameSize(demo->getWindowWidth(), demo->getWindowHeight(), report.width, report.height);
    report.fps = options.fps;
    report.from = options.from;
    report.to = spanEnd();
    std::vector<double> all;
    // Each sequence's row, then the row of the transition out of it.
    std::vector<std::string> labels;
    for (const auto& row : timelineTable()) {
        labels.emplace_back(row.sequence);
        for (const FrameRecord& record : records)
            if (record.sequence.starts_with(std::string(row.sequence) + ">")) {
                labels.push_back(record.sequence);
                break;
            }
    }
    for (const std::string& label : labels) {
        std::vector<double> times;
        for (const FrameRecord& record : records)
            if (record.sequence == label)
                times.push_back(record.milliseconds);
        if (!times.empty())
            report.sequences.push_back({label, summarizeFrameTimes(times)});
    }
    for (const FrameRecord& record : records)
        all.push_back(record.milliseconds);
    report.all = summarizeFrameTimes(all);
    report.loading = loading;
    const Music* music = demo->getMusic();
    report.memory = memory.figures(music ? static_cast<std::int64_t>(music->decodedBytes()) : 0);
    return report;
}

void CaptureSession::shutdown()
{
    if (demo)
        demo->shutdown();
}
