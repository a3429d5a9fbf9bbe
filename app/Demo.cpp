#include "app/Demo.h"

#include "app/Loading.h"
#include "app/MessageBox.h"
#include "app/Music.h"
#include "app/Window.h"
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/RenderBuffer.h"
#include "engine/scene/ForwardRenderer.h"
#include "post/Composite.h"
#include "post/PostProcess.h"
#include "timeline/Sequence.h"
#include "timeline/SyncTracks.h"
#include "timeline/Transition.h"

#include <GL/glew.h>

namespace {
const char* const soundtrackPath = "data/Dovan - Lumenfall [Short Edit].mp3";
const char* const trackBasePath = "data/tracks/sync";
const char* const rendererShaderDirectory = "data/shaders";
const double rowsPerSecond = 16.0;
} // namespace

Demo::Demo(DemoConfig* config) : config(config) {}

Demo::~Demo() = default;

bool Demo::init()
{
    time = 0.0f;
    sync = std::make_unique<SyncTracks>();
    sync->open(trackBasePath);
    music = std::make_unique<Music>(soundtrackPath);
    music->init();

    if (!openGraphics())
        return false;
    instance = this;
    createRenderTargets();
    renderer = std::make_shared<nolvar::ForwardRenderer>(rendererShaderDirectory);
    if (!resources.init())
        return false;
    Loading loading;
    if (!loading.init() || !loadResources(loading))
        return false;
    if (!buildComposite(*this))
        return false;
    transition = nullptr;
    if (!buildEvents(current, events))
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
    if (!verticalSync)
        SDL_GL_SetSwapInterval(0);
    int drawableWidth = config->width;
    int drawableHeight = config->height;
    window->getDrawableSize(drawableWidth, drawableHeight);
    setViewport(drawableWidth, drawableHeight);
    return true;
}

// Loads one table row per frame behind the loading screen; false when
// Escape or a quit cut it short.
bool Demo::loadResources(Loading& loading)
{
    while (resources.progress < 1.0f && !window->quitRequested()) {
        if (window->escapePressed())
            break;
        if (window->pollMessage())
            continue;
        loading.draw(resources.progress);
        window->swapBuffers();
        if (loadStep)
            loadStep(resources);
        else
            resources.loadNext();
    }
    return resources.progress >= 1.0f;
}

void Demo::createRenderTargets()
{
    frameBuffer = std::make_shared<nolvar::FrameBuffer>();
    depthBuffer = nolvar::createDepthRenderBuffer(viewport.width, viewport.height);
    sceneTexture = nolvar::createRenderTexture(viewport.width, viewport.height);
    compositeTexture = nolvar::createRenderTexture(viewport.width, viewport.height);
    frameBuffer->bind(GL_FRAMEBUFFER);
    frameBuffer->attachRenderBuffer(depthBuffer);
    frameBuffer->unbind(GL_FRAMEBUFFER);
}

void Demo::run()
{
    if (!current)
        return;
    music->start();
    if (!musicEnabled)
        music->silence();
    nextEvent = events.begin();
    while (!window->quitRequested()) {
        if (window->escapePressed())
            return;
        if (window->pollMessage())
            continue;
        if (renderNextFrame() < 0)
            return;
        window->swapBuffers();
    }
}

int Demo::renderNextFrame()
{
    sync->setRow(showClock().seconds() * rowsPerSecond);
    return renderFrame();
}

const ShowClock& Demo::showClock() const
{
    if (clock)
        return *clock;
    return *music;
}

int Demo::renderFrame()
{
    advanceClock();
    updateTimeline();
    if (!current)
        return -1;
    glViewport(0, 0, viewport.width, viewport.height);
    if (transition)
        transition->render(sceneTexture, transitionFrom, transitionTo);
    else
        current->render(sceneTexture);
    glClearColor(0, 0, 0, 0);
    runComposite(*this);
    return 0;
}

// The frame delta is the music's advance since the previous frame; the first
// frame's delta is 0.
void Demo::advanceClock()
{
    double position = showClock().seconds();
    if (!haveMusicPosition) {
        previousMusicPosition = position;
        haveMusicPosition = true;
    }
    frameDelta = static_cast<float>(position - previousMusicPosition);
    time += frameDelta;
    previousMusicPosition = position;
}

void Demo::updateTimeline()
{
    while (nextEvent != events.end() && nextEvent->time <= time) {
        dispatch(*nextEvent);
        ++nextEvent;
    }
    if (transition) {
        transition->update();
        if (transitionFrom)
            transitionFrom->update();
        if (transitionTo) // none after the last sequence
            transitionTo->update();
    } else if (current) {
        current->update();
    }
}

void Demo::dispatch(const TimelineEvent& event)
{
    Animated* object = event.object;
    if (event.kind == TimelineEvent::Begin) {
        object->start();
        object->localTime += time - event.time; // a late dispatch stays on schedule
        if (event.type == TimelineEvent::OfSequence) {
            current = static_cast<Sequence*>(object);
        } else {
            transition = static_cast<Transition*>(object);
            transitionFrom = current;
            transitionTo = current ? current->next : nullptr;
        }
        return;
    }
    object->stop();
    if (event.type == TimelineEvent::OfTransition)
        transition = nullptr;
    else if (current && !current->next)
        current = nullptr;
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

void Demo::setViewport(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
    viewport = viewportForWindow(width);
    glViewport(0, 0, viewport.width, viewport.height);
}
