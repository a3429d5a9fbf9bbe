// The demo's start-up, main loop and shut-down: window and context, the
// loading screen row by row, then frames against the music clock.
#include "app/Demo.h"

#include "app/Loading.h"
#include "app/MessageBox.h"
#include "app/Music.h"
#include "app/Window.h"
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/PipelineWarmup.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/RenderBuffer.h"
#include "engine/gpu/Texture.h"
#include "engine/scene/ForwardRenderer.h"
#include "scenes/SceneRegistry.h"
#include "show/ShaderFolder.h"
#include "timeline/ResourceTables.h"
#include "timeline/Sequence.h"
#include "timeline/SyncTracks.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>

namespace {
const char* const soundtrackPath = "data/Dovan - Lumenfall [Short Edit].mp3";
const char* const trackBasePath = "data/tracks/sync";
const char* const pipelineListPath = "data/pipelines.txt";
const double rowsPerSecond = 16.0;
const std::size_t pipelinesPerLoadingFrame = 8;

std::size_t warmupSteps(const nolvar::PipelineWarmup& warmup)
{
    return (warmup.size() + pipelinesPerLoadingFrame - 1) / pipelinesPerLoadingFrame;
}
} // namespace

Demo::Demo(DemoConfig* config) : config(config) {}

Demo::~Demo() = default;

bool Demo::init()
{
    state.time = 0.0f;
    sync = std::make_unique<SyncTracks>();
    sync->open(trackBasePath);
    state.sync = sync.get();
    state.resources = &resources;
    music = std::make_unique<Music>(soundtrackPath);
    music->init();

    if (!openGraphics())
        return false;
    instance = this;
    ShowState::instance = &state;
    createRenderTargets();
    state.renderer = std::make_shared<nolvar::ForwardRenderer>(std::string(shaderFolder));
    resources.sceneEntries = sceneRegistry();
    if (!resources.init())
        return false;
    nolvar::PipelineWarmup warmup;
    warmup.load(pipelineListPath);
    // The bar's share of each stage: a resource row or a frame of warm-up each.
    const float rowShare = static_cast<float>(resources.total) /
                           static_cast<float>(resources.total + warmupSteps(warmup));
    Loading loading;
    if (!loading.init() || !loadResources(loading, rowShare))
        return false;
    if (!buildComposite())
        return false;
    if (!warmPipelines(loading, warmup, rowShare))
        return false;
    if (!useTimeline(resources.firstSequence()))
        return false;
    loading.shutdown();
    return true;
}

// The window with its 3.3 context, the GL entry points, the swap interval
// and the letterboxed viewport of the framebuffer the window really has.
bool Demo::openGraphics()
{
    window = std::make_unique<Window>(config);
    if (!window->createWindow())
        return false;
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        showMessage("Demo::init", "glewInit() failed");
        return false;
    }
    glGetError(); // glewInit probes a core context with a call it no longer has
    if (!GLEW_VERSION_3_3) {
        showMessage("Demo::init", "Your graphic card doesn't meet the requirements. (OpenGL 3.3 or later)");
        return false;
    }
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    if (!config->verticalSync)
        SDL_GL_SetSwapInterval(0);
    int drawableWidth = config->width;
    int drawableHeight = config->height;
    window->getDrawableSize(drawableWidth, drawableHeight);
    setViewport(drawableWidth, drawableHeight);
    return true;
}

// Loads one table row per frame behind the loading screen, whose bar they
// fill up to `share`; false when Escape or a quit cut it short.
bool Demo::loadResources(Loading& loading, float share)
{
    while (resources.progress < 1.0f && !window->quitRequested()) {
        if (window->escapePressed())
            break;
        if (window->pollMessage())
            continue;
        loading.draw(resources.progress * share);
        window->swapBuffers();
        if (loadStep)
            loadStep(resources);
        else
            resources.loadNext();
    }
    return resources.progress >= 1.0f;
}

// Draws every pipeline the show will meet once, a few per frame behind the
// loading screen (its bar goes on from `share`), so that the driver compiles
// them now rather than at the show's cuts; false when Escape or a quit cut
// it short.
bool Demo::warmPipelines(Loading& loading, nolvar::PipelineWarmup& warmup, float share)
{
    const auto start = std::chrono::steady_clock::now();
    const std::size_t steps = warmupSteps(warmup);
    const nolvar::PictureSize picture{state.viewport.width, state.viewport.height};
    std::size_t step = 0;
    while (step < steps && !window->quitRequested()) {
        if (window->escapePressed())
            break;
        if (window->pollMessage())
            continue;
        loading.draw(share + (1.0f - share) * static_cast<float>(step) / static_cast<float>(steps));
        window->swapBuffers();
        warmup.warm(step * pipelinesPerLoadingFrame, (step + 1) * pipelinesPerLoadingFrame, picture);
        ++step;
    }
    warmup.finish();
    warmupSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return step == steps;
}

void Demo::createRenderTargets()
{
    const Viewport& viewport = state.viewport;
    state.frameBuffer = std::make_shared<nolvar::FrameBuffer>();
    state.depthBuffer = nolvar::createDepthRenderBuffer(viewport.width, viewport.height);
    state.sceneTexture = nolvar::createRenderTexture(viewport.width, viewport.height);
    state.compositeTexture = nolvar::createRenderTexture(viewport.width, viewport.height);
    state.frameBuffer->bind(GL_FRAMEBUFFER);
    state.frameBuffer->attachRenderBuffer(state.depthBuffer);
    state.frameBuffer->unbind(GL_FRAMEBUFFER);
}

bool Demo::buildComposite()
{
    CompositeSetup setup;
    setup.program = resources.getProgram("postprocess");
    setup.noise = resources.getTexture("noise");
    setup.frameBuffer = state.frameBuffer;
    setup.compositeTexture = state.compositeTexture;
    setup.viewport = state.viewport;
    if (config->antialiasing >= 0)
        setup.antialiasing = nolvar::Program::build(antialiasingSource(config->antialiasing));
    return composite.build(setup);
}

bool Demo::useTimeline(Sequence* first)
{
    state.time = 0.0f;
    haveClockPosition = false;
    return timeline.build(first);
}

void Demo::run()
{
    if (!timeline.getCurrent())
        return;
    music->start();
    if (!config->musicEnabled)
        music->silence();
    while (!window->quitRequested()) {
        if (window->escapePressed())
            return;
        if (window->pollMessage())
            continue;
        if (renderFrameAt(clockSeconds()) < 0)
            return;
        window->swapBuffers();
    }
}

double Demo::clockSeconds() const
{
    return ownClock.seconds ? ownClock.seconds() : music->seconds();
}

void Demo::seekClock(double seconds)
{
    music->seek(seconds);
    if (ownClock.seek)
        ownClock.seek(seconds);
}

int Demo::renderFrameAt(double seconds)
{
    sync->setRow(seconds * rowsPerSecond);
    advanceClock(seconds);
    timeline.advance(state.time);
    if (!timeline.getCurrent())
        return -1;
    const Viewport& viewport = state.viewport;
    glViewport(0, 0, viewport.width, viewport.height);
    const TexturePtr picture = timeline.render(state.sceneTexture);
    glClearColor(0, 0, 0, 0);
    composite.run(picture, presentWidth, presentHeight, state.time, compositeTracks());
    return 0;
}

// The show time is the clock's advance since it started (or since the last
// jump), taken from the clock every frame rather than summed, so it never
// drifts from the music; the frame delta is its change since the previous
// frame, 0 on the first one.
void Demo::advanceClock(double seconds)
{
    if (!haveClockPosition) {
        clockOrigin = seconds - state.time;
        haveClockPosition = true;
    }
    const float time = static_cast<float>(seconds - clockOrigin);
    state.frameDelta = time - state.time;
    state.time = time;
}

void Demo::seek(double seconds)
{
    const double end = timeline.endTime();
    seconds = std::clamp(seconds, 0.0, end);
    state.time = static_cast<float>(seconds);
    state.frameDelta = 0.0f;
    sync->setRow(seconds * rowsPerSecond);
    timeline.seek(state.time);
    haveClockPosition = false;
}

CompositeTracks Demo::compositeTracks() const
{
    CompositeTracks tracks;
    tracks.flash = sync->getValue("demo.flash");
    tracks.chromaticVisibility = sync->getValue("demo.chromVis");
    tracks.chromaticStrength = sync->getValue("demo.chromStrength");
    tracks.chromaticTimeVariation = sync->getValue("demo.chromTimeVar");
    tracks.chromaticYVariation = sync->getValue("demo.chromYVar");
    return tracks;
}

void Demo::shutdown()
{
    if (music) {
        music->stop();
        music->shutdown();
    }
    if (window)
        window->destroyWindow();
}

void Demo::resizeWindow(int width, int height)
{
    presentWidth = width;
    presentHeight = height;
}

void Demo::setViewport(int width, int height)
{
    presentWidth = width;
    presentHeight = height;
    state.windowWidth = width;
    state.windowHeight = height;
    state.viewport = viewportForWindow(width);
    glViewport(0, 0, state.viewport.width, state.viewport.height);
}
