// The SDL2 window and its OpenGL 3.3 core context, windowed or full screen,
// with the start-up failures named as the operation that failed.
#include "app/Window.h"

#include "app/DialogResources.h"
#include "app/MessageBox.h"
#include "engine/gpu/GlContext.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
const char* const caption = "createWindow";

void requestCoreContext()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}
} // namespace

Window::Window(const DemoConfig* config) : config(config) {}

Window::~Window()
{
    destroyWindow();
}

bool Window::createWindow()
{
    if (!startVideo())
        return false;
    SDL_AddEventWatch(&Window::watchEvent, this);
    requestCoreContext();
    return openWindow() && createContext();
}

// SDL's video subsystem on a real display. The subsystem stands for the
// window class: its failure is not shown in a box (there is usually no
// display to show it on).
bool Window::startVideo()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "createWindow: SDL_InitSubSystem(SDL_INIT_VIDEO) failed: %s\n", SDL_GetError());
        std::fflush(stderr);
        return false;
    }
    videoStarted = true;
    // Without a reachable display SDL falls back to a driver that draws
    // nowhere, and the failure would only surface later as a confusing GL
    // error; say what is missing instead (unless that driver was asked for).
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool displayless = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (displayless && !SDL_getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "createWindow: no display could be opened (DISPLAY is %s); SDL offered only its '%s' "
                             "driver. Start it from a desktop session or under xvfb-run.\n",
                     SDL_getenv("DISPLAY") ? SDL_getenv("DISPLAY") : "not set", driver);
        std::fflush(stderr);
        return false;
    }
    return true;
}

// The window with its icon, in the configured display mode when full
// screen, shown unless the configuration hides it.
bool Window::openWindow()
{
    hwnd = SDL_CreateWindow("prolusa", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config->width,
        config->height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | (config->resizable ? SDL_WINDOW_RESIZABLE : 0));
    if (!hwnd) {
        showMessage(caption, "GetDC() failed");
        return false;
    }
    if (SurfacePtr icon = loadProgramIcon())
        SDL_SetWindowIcon(hwnd, icon.get());
    if (config->fullscreen) {
        if (!changeDisplayMode()) {
            showMessage(caption, "GetDC() failed");
            return false;
        }
        SDL_ShowCursor(SDL_DISABLE);
    }
    if (!config->hidden)
        SDL_ShowWindow(hwnd);
    return true;
}

// The OpenGL 3.3 core context, made current.
bool Window::createContext()
{
    hglrc = SDL_GL_CreateContext(hwnd);
    if (!hglrc) {
        const std::string text = std::string("wglCreateContextAttribsARB failed (OpenGL 3.3 core profile not available: ") +
                                 SDL_GetError() + ")";
        showMessage(caption, text.c_str());
        return false;
    }
    if (SDL_GL_MakeCurrent(hwnd, hglrc) != 0) {
        showMessage(caption, "wglMakeCurrent failed");
        return false;
    }
    nolvar::GlContext::setCurrent(true);
    return true;
}

bool Window::changeDisplayMode()
{
    int display = SDL_GetWindowDisplayIndex(hwnd);
    SDL_DisplayMode wanted{SDL_PIXELFORMAT_RGB888, config->width, config->height, 0, nullptr};
    SDL_DisplayMode mode;
    if (display < 0 || !SDL_GetClosestDisplayMode(display, &wanted, &mode))
        return false;
    if (mode.w != config->width || mode.h != config->height)
        return false;
    if (SDL_SetWindowDisplayMode(hwnd, &mode) != 0)
        return false;
    if (SDL_SetWindowFullscreen(hwnd, SDL_WINDOW_FULLSCREEN) != 0)
        return false;
    displayModeChanged = true;
    return true;
}

void Window::destroyWindow()
{
    if (displayModeChanged) {
        SDL_SetWindowFullscreen(hwnd, 0);
        SDL_ShowCursor(SDL_ENABLE);
        displayModeChanged = false;
    }
    nolvar::GlContext::setCurrent(false);
    if (hglrc) {
        SDL_GL_MakeCurrent(hwnd, nullptr);
        SDL_GL_DeleteContext(hglrc);
        hglrc = nullptr;
    }
    if (hwnd) {
        SDL_DestroyWindow(hwnd);
        hwnd = nullptr;
    }
    if (videoStarted) {
        SDL_DelEventWatch(&Window::watchEvent, this);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted = false;
    }
}

void Window::swapBuffers()
{
    SDL_GL_SwapWindow(hwnd);
}

bool Window::pollMessage(SDL_Event* taken)
{
    SDL_Event event;
    if (!SDL_PollEvent(&event))
        return false;
    if (taken)
        *taken = event;
    if (event.type == SDL_QUIT)
        quit = true;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)
        quit = true;
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
        escapeLatched = true; // queued before the window watched the queue

    return true;
}

bool Window::escapePressed()
{
    SDL_PumpEvents();
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    bool pressed = escapeLatched || keys[SDL_SCANCODE_ESCAPE];
    escapeLatched = false;
    return pressed;
}

void Window::getDrawableSize(int& width, int& height) const
{
    SDL_GL_GetDrawableSize(hwnd, &width, &height);
}

// Runs as events enter the queue, so a press is seen even while the queue
// still holds earlier events.
int Window::watchEvent(void* window, SDL_Event* event)
{
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_ESCAPE)
        static_cast<Window*>(window)->escapeLatched = true;
    return 0;
}
