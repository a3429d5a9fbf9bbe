// The closing scene: the picture "outro" drawn through the program "outro"
// (outro_frag), which fades and reveals it by the sequence's progress
// ("time", 0 at its start, 1 at its end) and ends the show on black.
#pragma once

#include "timeline/IScene.h"

#include <memory>

class PostProcess;

class OutroScene : public IScene {
public:
    OutroScene();
    ~OutroScene() override;

    // One pass: the picture as "colorTexture" into the demo's framebuffer.
    // A missing picture is replaced by an empty texture, which samples as
    // opaque black, so the pass never reads whatever an earlier pass left
    // bound on its texture unit.
    bool init() override;
    // Clears to opaque black and draws the pass into `output` with "time" =
    // localTime / duration.
    void render(const TexturePtr& output, Sequence* sequence) override;

    std::unique_ptr<PostProcess> screen; // one pass
};
