#include "app/Demo.h"

#include "app/MessageBox.h"
#include "app/Music.h"
#include "app/Window.h"
#include "timeline/SyncTracks.h"

#include <GL/glew.h>

namespace {
const char* const soundtrackPath = "data/Dovan - Lumenfall [Short Edit].mp3";
const char* const trackBasePath = "data/tracks/sync";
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
    instance = this;
    return true;
}

void Demo::run()
{
    music->start();
    if (!musicEnabled)
        music->silence();
    while (!window->quitRequested()) {
        if (window->escapePressed())
            return;
        if (window->pollMessage())
            continue;
        sync->setRow(music->seconds() * rowsPerSecond);
        if (renderFrame() < 0)
            return;
        window->swapBuffers();
    }
}

int Demo::renderFrame()
{
    double position = music->seconds();
    if (!haveMusicPosition) {
        previousMusicPosition = position;
        haveMusicPosition = true;
    }
    frameDelta = static_cast<float>(position - previousMusicPosition);
    time += frameDelta;
    previousMusicPosition = position;

    glViewport(0, 0, viewport.width, viewport.height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return 0;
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
