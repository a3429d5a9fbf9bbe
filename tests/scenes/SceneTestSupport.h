// Shared set-up of the scene tests: a `Demo` made current with a small
// viewport, its offscreen framebuffer, the "blit" program, sync tracks read
// from a temporary folder, and a way to read a texture's pixels back.
#pragma once

#include "app/Demo.h"
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "tests/support/GlTest.h"
#include "tests/support/TempDir.h"
#include "timeline/Sequence.h"
#include "timeline/SyncTracks.h"
#include "timeline/TrackFile.h"

#include <memory>
#include <vector>

namespace scenetest {

using Pixels = std::vector<unsigned char>; // RGBA rows, bottom row first

// The RGBA8 pixels of level 0 of `texture` (`width` x `height`).
inline Pixels readPixels(const std::shared_ptr<nolvar::Texture>& texture, int width, int height)
{
    auto frameBuffer = std::make_shared<nolvar::FrameBuffer>();
    frameBuffer->bind(GL_FRAMEBUFFER);
    frameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, texture);
    Pixels pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    frameBuffer->unbind(GL_FRAMEBUFFER);
    return pixels;
}

// A running sequence at `localTime` of `duration` seconds.
inline std::unique_ptr<Sequence> sequenceAt(float localTime, float duration)
{
    auto sequence = std::make_unique<Sequence>();
    sequence->localTime = localTime;
    sequence->duration = duration;
    return sequence;
}

class SceneTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        Demo::instance = &demo;
        useViewport(160);
        demo.frameBuffer = std::make_shared<nolvar::FrameBuffer>();
        demo.resources.programMap["blit"] =
            nolvar::Program::create("data/shaders/postprocess_vert.glsl", "data/shaders/blit_frag.glsl");
        demo.sync = std::make_unique<SyncTracks>();
        demo.sync->open((tracks.path() / "sync").c_str());
    }
    void TearDown() override
    {
        Demo::instance = nullptr;
        GlTest::TearDown();
    }

    // A 16:9 viewport `width` pixels wide.
    void useViewport(int width)
    {
        demo.setViewport(width, width);
        viewport = demo.getViewport();
    }

    // Gives the track `name` the constant `value` and opens the tracks
    // afresh (a track is read once, on its first use).
    void setTrack(const char* name, float value)
    {
        writeTrackFile((tracks.path() / (std::string("sync_") + name + ".track")).string(), {{0, value, 0}});
        demo.sync->open((tracks.path() / "sync").c_str());
    }

    std::shared_ptr<nolvar::Texture> outputTexture() const
    {
        return nolvar::createRenderTexture(viewport.width, viewport.height);
    }

    TempDir tracks;
    DemoConfig config;
    Demo demo{&config};
    Viewport viewport;
};

} // namespace scenetest
