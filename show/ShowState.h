// The show's shared state: what the driver fills and owns, and what
// sequences, transitions, passes and scenes read while they draw. The driver
// publishes it through `ShowState::instance` once its graphics exist; every
// other layer sees it read-only, so the clock, the targets and the
// registries have one writer. The types named here by declaration (tracks,
// registries) belong to the timeline layer, which owns their definitions.
#pragma once

#include "show/Viewport.h"

#include <memory>

namespace nolvar {
class ForwardRenderer;
class FrameBuffer;
class RenderBuffer;
class Texture;
} // namespace nolvar
class DemoResources;
class SyncTracks;

struct ShowState {
    // The one show of the process; null until the driver has set it up.
    static inline const ShowState* instance = nullptr;

    float time = 0.0f;       // seconds of music since the timeline started
    float frameDelta = 0.0f; // seconds the music advanced since the previous frame

    SyncTracks* sync = nullptr;          // the sync tracks at the current row; not owned
    DemoResources* resources = nullptr;  // the named registries; not owned

    Viewport viewport;       // the 16:9 picture area, letterbox offset not applied
    int windowWidth = 1280;  // pixels
    int windowHeight = 720;  // pixels

    std::shared_ptr<nolvar::FrameBuffer> frameBuffer;   // general offscreen framebuffer, depth attached
    std::shared_ptr<nolvar::RenderBuffer> depthBuffer;  // viewport size, 32-bit depth
    std::shared_ptr<nolvar::Texture> sceneTexture;      // RGBA8, viewport size: a transition's blend, before the composite
    std::shared_ptr<nolvar::Texture> compositeTexture;  // RGBA8, viewport size: composite output when FXAA is on
    std::shared_ptr<nolvar::ForwardRenderer> renderer;  // shared by the scenes; shaders from the shader folder (ShaderFolder.h)

    const std::shared_ptr<nolvar::FrameBuffer>& getFrameBuffer() const { return frameBuffer; }
    const std::shared_ptr<nolvar::ForwardRenderer>& getRenderer() const { return renderer; }
    Viewport getViewport() const { return viewport; }
};
