// The one output window and its OpenGL 3.3 core context, on SDL2.
//
// Windowed: a fixed-size window whose client area is exactly the configured
// size. Full screen: a real display-mode change to the configured mode with
// the cursor hidden; `destroyWindow()` restores both. Every failure after the
// video subsystem is up shows a message box captioned "createWindow".
//
// The window also stands for the program's message queue: `pollMessage()`
// takes one pending event per call, and `escapePressed()` answers whether
// Escape is down now or was pressed since the previous query.
#pragma once

#include "app/DemoConfig.h"

#include <SDL.h>

class Window {
public:
    explicit Window(const DemoConfig* config);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool createWindow();
    void destroyWindow();
    void swapBuffers();

    // Takes one pending event, if any, and copies it to `taken` when given;
    // true when one was taken.
    bool pollMessage(SDL_Event* taken = nullptr);
    // True once the window was closed or the program was asked to quit.
    bool quitRequested() const { return quit; }
    // Forgets a request to quit (the dev mode asks first when keys are unsaved).
    void cancelQuit() { quit = false; }
    // Escape is down now, or was pressed since the previous call.
    bool escapePressed();

    // Size in pixels of the framebuffer the window really has.
    void getDrawableSize(int& width, int& height) const;
    SDL_Window* getHandle() const { return hwnd; }

private:
    static int watchEvent(void* window, SDL_Event* event);
    bool startVideo();
    bool openWindow();
    bool createContext();
    bool changeDisplayMode();

    SDL_Window* hwnd = nullptr;
    SDL_GLContext hglrc = nullptr;
    const DemoConfig* config;
    bool videoStarted = false;
    bool displayModeChanged = false;
    bool quit = false;
    bool escapeLatched = false;
};
