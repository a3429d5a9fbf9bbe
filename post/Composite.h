// The final composite of every frame: the picture in the driver's scene
// texture gets a flash, chromatic aberration, film grain, gamma and a
// vignette (program "postprocess"), optionally an FXAA pass, and lands
// letterboxed 16:9 in the window. Five sync tracks drive it.
#pragma once

class Demo;

// Builds the composite into `demo.composite`; false when the anti-aliasing
// program does not link.
bool buildComposite(Demo& demo);
// Runs it on `demo.sceneTexture` into the window.
void runComposite(Demo& demo);

// Sets the window's alpha to 1 everywhere. The window may have an alpha
// channel although none was asked for, and a compositing desktop would then
// show through wherever a pass left alpha below 1 (the grade stores luma
// there for FXAA; the letterbox bars are cleared to 0).
void makeWindowOpaque();
