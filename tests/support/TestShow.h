// The show's shared state for tests, without the driver: a `ShowState`
// published while the object lives, with its own registries, sync tracks
// read from a temporary folder, a 16:9 viewport and (on a context) the
// offscreen framebuffer. `ShowTest` is the GL fixture built on it.
#pragma once

#include "show/ShowState.h"
#include "tests/support/GlTest.h"
#include "tests/support/TempDir.h"
#include "timeline/DemoResources.h"
#include "timeline/SyncTracks.h"

#include <memory>

namespace nolvar {
class Texture;
}

class TestShow {
public:
    // Publishes the state as `ShowState::instance` with a 160-pixel-wide viewport.
    TestShow();
    ~TestShow();
    TestShow(const TestShow&) = delete;
    TestShow& operator=(const TestShow&) = delete;

    // A 16:9 viewport `width` pixels wide, in a window `windowHeight` pixels
    // tall (default: as tall as wide).
    void useViewport(int width, int windowHeight = -1);
    // The offscreen framebuffer; needs a context.
    void makeTargets();
    // Gives the track `name` the constant `value` and opens the tracks
    // afresh (a track is read once, on its first use).
    void setTrack(const char* name, float value);
    // An RGBA8 texture of the viewport's size; needs a context.
    std::shared_ptr<nolvar::Texture> outputTexture() const;

    ShowState state;
    DemoResources resources;
    SyncTracks sync;
    TempDir tracks;
};

// A GL test with a published show: targets made, viewport 160 pixels wide.
class ShowTest : public GlTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TestShow> show;
};
