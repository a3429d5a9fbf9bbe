// Shared set-up of the scene tests: the test show (small viewport, offscreen
// framebuffer, the "blit" program, sync tracks read from a temporary folder),
// and a way to read a texture's pixels back.
#pragma once

#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "tests/support/TestShow.h"
#include "timeline/Sequence.h"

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

class SceneTest : public ShowTest {
protected:
    void SetUp() override
    {
        ShowTest::SetUp();
        useViewport(160);
        ASSERT_TRUE(show->resources.loadPrograms({"blit"}));
    }

    // A 16:9 viewport `width` pixels wide.
    void useViewport(int width)
    {
        show->useViewport(width);
        viewport = show->state.viewport;
    }

    void setTrack(const char* name, float value) { show->setTrack(name, value); }

    std::shared_ptr<nolvar::Texture> outputTexture() const { return show->outputTexture(); }

    Viewport viewport;
};

} // namespace scenetest
