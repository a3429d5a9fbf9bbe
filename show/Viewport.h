// The 16:9 picture area and the letterbox arithmetic of the window.
#pragma once

// The picture's width over its height, 16:9, in single precision.
constexpr float pictureAspect = 16.0f / 9.0f;

struct Viewport {
    int x = 0;
    int y = 0;
    int width = 0;  // pixels
    int height = 0; // pixels
};

// A 16:9 viewport as wide as the window: height = floor(width / pictureAspect),
// the quotient rounded to single precision before the floor.
Viewport viewportForWindow(int windowWidth);

// Vertical offset of the final picture in the window: (window height -
// viewport height) / 2 with integer division; negative when the window is
// wider than 16:9 and the picture is cropped at top and bottom.
int letterboxOffset(int windowHeight, const Viewport& viewport);
