// The two fractal scenes: a fractal ray-cast entirely in a fragment shader
// (raycast-fractal_frag) while a camera flies through it along a path
// animated in an FBX file. The fractal is marched at half the viewport's
// width and height into a target both scenes share, then an edge-directed
// upscale (program "fractal-upscale") stretches it over the sequence's
// output.
//
// `FractalScene` (fractal1) draws with the program "fractal" and feeds it the
// sequence's progress as "time"; `FractalNoiseScene` (fractal2) with
// "fractal-noise" (the same shader with USE_NOISE 1), fed the "noise" texture
// and the strength of the track "fractal.noise".
#pragma once

#include "timeline/IScene.h"

#include <memory>

namespace nolvar {
class Program;
class Scene;
} // namespace nolvar
class PostProcess;

class FractalScene : public IScene {
public:
    FractalScene();
    ~FractalScene() override;

    // Shared half-resolution target, the program "fractal", the two-pass
    // chain and the camera path "fractal-cam".
    bool init() override;
    // Places the camera at the sequence's local time and runs the chain into
    // `output`; "time" = localTime / duration.
    void render(const TexturePtr& output, Sequence* sequence) override;

    // Forgets the shared half-resolution target, so that the next `init`
    // creates it again at the demo's current viewport.
    static void forgetSharedTarget();

    std::unique_ptr<PostProcess> postProcess; // ray-cast pass, then upscale pass
    std::shared_ptr<nolvar::Scene> cameraPath;  // imported camera path
    std::shared_ptr<nolvar::Program> raycastProgram;

protected:
    // Shared target, the ray-casting program `raycastName` and the chain.
    void buildChain(const char* raycastName);
    // Samples the camera path at `localTime` (seconds) and sets the camera
    // uniforms of the ray-cast pass.
    void placeCamera(float localTime);
};

class FractalNoiseScene : public FractalScene {
public:
    // As the base, with the program "fractal-noise", the "noise" texture as
    // "noiseTex" and the camera path "fractalnoise-cam".
    bool init() override;
    // As the base, with "noiseTime" = the track "fractal.noise" instead of
    // "time".
    void render(const TexturePtr& output, Sequence* sequence) override;

    std::shared_ptr<nolvar::Texture> noiseTexture;
};
