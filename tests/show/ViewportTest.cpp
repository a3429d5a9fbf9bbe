// The 16:9 viewport and the letterbox offset for common and odd window sizes.
#include "show/Viewport.h"

#include <gtest/gtest.h>

TEST(Viewport, SixteenByNineFromTheWindowWidthWithLetterboxOffset)
{
    struct Case {
        int windowWidth, windowHeight, viewportHeight, offset;
    };
    const Case cases[] = {
        {1280, 720, 720, 0},
        {1920, 1080, 1080, 0},
        {1280, 1024, 720, 152},   // taller than 16:9: bars above and below
        {2560, 1080, 1440, -180}, // wider than 16:9: cropped at top and bottom
        {1366, 768, 768, 0},      // 1366 / 1.7777778 = 768.37
        {1024, 768, 576, 96},
        {800, 600, 450, 75},
        {1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Viewport viewport = viewportForWindow(c.windowWidth);
        EXPECT_EQ(viewport.x, 0);
        EXPECT_EQ(viewport.y, 0);
        EXPECT_EQ(viewport.width, c.windowWidth);
        EXPECT_EQ(viewport.height, c.viewportHeight) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(letterboxOffset(c.windowHeight, viewport), c.offset) << c.windowWidth << "x" << c.windowHeight;
    }
}
