// The display settings the configuration dialog hands to the demo: one
// record, filled by the dialog on OK (or by a tool) before the `Demo` exists
// and only read afterwards.
#pragma once

struct DemoConfig {
    int width = 1280;          // window client width in pixels (full-screen mode width)
    int height = 720;          // window client height in pixels (full-screen mode height)
    int antialiasing = -1;     // -1: no anti-aliasing pass; 0..5: FXAA preset
    bool hidden = false;       // true: the window is never shown (offline rendering)
    bool resizable = false;    // true: the user may resize the window (dev mode)
    bool fullscreen = true;    // read when the window is made and destroyed
    bool verticalSync = true;  // off: swap interval 0
    bool musicEnabled = true;  // off: the soundtrack plays silenced, the clock still runs

    // Offline rendering (capture, benchmarks, tests): a hidden window of
    // `width` x `height` pixels, no full screen, no vertical sync, no sound.
    static DemoConfig offline(int width, int height)
    {
        DemoConfig config{width, height, -1};
        config.hidden = true;
        config.fullscreen = false;
        config.verticalSync = false;
        config.musicEnabled = false;
        return config;
    }
};
