// A visual effect of the show. The loader calls `init()` once, in registry
// order; a sequence showing the scene calls `start()` when it begins, then
// `preRender`, `render` and `postRender` every frame. Each receives the
// sequences' shared colour texture, in which the scene must leave its
// frame, and the calling sequence (for its `localTime` and `duration`).
#pragma once

#include "timeline/DemoObject.h"

#include <memory>

namespace nolvar {
class Texture;
}
class Sequence;

using TexturePtr = std::shared_ptr<nolvar::Texture>;

class IScene : public DemoObject {
public:
    float time = 0.0f; // seconds; the scene's own clock, advanced by postRender

    virtual void start(const TexturePtr& output, Sequence* sequence);
    virtual void preRender(const TexturePtr& output, Sequence* sequence);
    virtual void render(const TexturePtr& output, Sequence* sequence) = 0;
    // Advances `time` by the frame delta of the demo.
    virtual void postRender(const TexturePtr& output, Sequence* sequence);
    // The show jumped (dev mode, offline rendering): `sceneTime` is what
    // `time` reads after rendering every frame up to the new show time. A
    // scene with state beyond `time` (particles, growing meshes) brings it
    // to that time or restarts it from a state it documents.
    virtual void seek(float sceneTime) { time = sceneTime; }
};
