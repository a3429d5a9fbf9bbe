// Letterbox arithmetic: the 16:9 picture as wide as the window, and the bars
// above and below it.
#include "show/Viewport.h"

#include <cmath>

Viewport viewportForWindow(int windowWidth)
{
    float height = static_cast<float>(windowWidth) / pictureAspect;
    return Viewport{0, 0, windowWidth, static_cast<int>(std::floor(height))};
}

int letterboxOffset(int windowHeight, const Viewport& viewport)
{
    return (windowHeight - viewport.height) / 2;
}
