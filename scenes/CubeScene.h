// The cubes sequence (cubes1, first seen on the warehouse's screen): a
// camera flies through 2000 pale rounded cubes in a dark slate space, a dense
// normally distributed cloud of 1500 around the origin and 500 scattered in
// a box beside it, each turned 80 degrees about an axis of its own. All of
// them are one instanced draw of "rounded-cube" through the forward
// renderer, into two targets: colour (with each pixel's circle of confusion
// in alpha) and linear depth. A quarter-size blur of the colour and the
// "dof-blit" pass then give the picture its depth of field, focused on the
// cloud's centre (never nearer than 20 units) and pulled out of focus in a
// short eased pulse before every other bar; drifting dust is drawn over it,
// depth-tested against the cubes.
//
// The camera flies the path of "data/meshes/cube-cam.fbx" at the sequence's
// local time; the path is imported again whenever the sequence's progress
// falls back (it started again, or the show jumped back).
//
// A jump sets the clock; the camera follows the sequence's local time, the
// cubes never move, and the dust drifts on from where it was when the scene
// last drew (it is an even drift in a 200-unit box, so no frame after a jump
// differs in kind from one of a straight run).
#pragma once

#include "scenes/ParticleSystem.h"
#include "timeline/IScene.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace nolvar {
class VertexBuffer;
class Effect;
class ForwardRenderer;
class FrameBuffer;
class Program;
class RenderBuffer;
class Scene;
class Texture;
} // namespace nolvar
class PostProcess;

// The depth of field's pulses at the sequence's local time `localTime`
// (seconds): "strength" eases from 0 at localTime mod 4 = 1.6 up to 1 by
// 1.76, holds to 2.0 and eases back to 0 by 2.24 (no jump between two
// frames); "offset" = floor(14 localTime) / 16.
struct DofPulse {
    float strength = 0.0f;
    float offset = 0.0f;
};
DofPulse dofPulseAt(float localTime);

// The distance in focus for a camera with view matrix `view`: the depth of
// the cloud's centre (the origin), never nearer than `nearestFocus` world
// units (inside the cloud, and with the centre behind the camera).
constexpr float nearestFocus = 20.0f;
float focusDistance(const glm::mat4& view);

class CubeScene : public IScene {
public:
    static constexpr int cubeCount = 2000;
    static constexpr int cloudCount = 1500; // the first ones, normally distributed round the origin

    // One cube: where it starts (before the first frame), where it stands,
    // and the axis it is turned 80 degrees about.
    struct Instance {
        glm::vec3 start{0.0f};
        glm::vec3 position{0.0f};
        glm::vec3 axis{0.0f, 1.0f, 0.0f}; // unit length
    };

    CubeScene();
    ~CubeScene() override;

    // The cubes' places from the show's random generator, their instance
    // buffers on "rounded-cube", the targets, the camera path, the dust and
    // the depth-of-field chain. Missing data is named in one line on
    // standard error; the scene then draws what it can. Always true.
    bool init() override;
    // The depth of field and the dust draw into `output`.
    void start(const TexturePtr& output, Sequence* sequence) override;
    // One frame into `output`: the pulses and the camera brought to the
    // sequence's local time, then the three phases below.
    void render(const TexturePtr& output, Sequence* sequence) override;

    // The frame's state before the phases; false when there is nothing to
    // film (no camera or no depth-of-field pass).
    bool prepareFrame(const Sequence& sequence);
    // The cubes into the colour and linear-depth targets.
    void drawCubes();
    // The blur chain and the depth of field into the output.
    void drawDepthOfField();
    // The dust, stepped by the frame delta, over the output.
    void drawDust();

    // Read by tests and benchmarks.
    std::vector<Instance> instances;
    std::shared_ptr<nolvar::Scene> cameraPath;    // the camera's flight
    int cameraPathImports = 0;                    // imports after init's, when the progress fell back
    std::shared_ptr<nolvar::Texture> colorTarget; // the sharp picture; alpha = circle of confusion
    std::shared_ptr<nolvar::Texture> linearDepthTarget;
    std::unique_ptr<PostProcess> postProcess;     // blur chain, then the depth of field
    std::unique_ptr<ParticleSystem> dust;

private:
    void placeCubes();
    void createInstanceBuffers();
    void createTargets();
    void importCameraPath(float aspect);
    void buildChain();
    void followPath(const Sequence& sequence);
    void updateInstanceMatrices();

    std::shared_ptr<nolvar::Scene> cubesScene;
    std::shared_ptr<nolvar::Effect> cubeEffect;
    std::shared_ptr<nolvar::Program> dofProgram;
    std::shared_ptr<nolvar::Texture> dofTarget;
    std::shared_ptr<nolvar::Texture> blurTarget;
    std::shared_ptr<nolvar::RenderBuffer> depthRenderBuffer;
    std::shared_ptr<nolvar::FrameBuffer> sceneFrameBuffer;
    std::shared_ptr<nolvar::FrameBuffer> overlayFrameBuffer;
    std::shared_ptr<nolvar::VertexBuffer> instanceMatrices; // one matrix per cube: at its start, then at its place
    bool instancesPlaced = false; // the matrices hold the places (written on the first frame drawn)
    std::shared_ptr<nolvar::VertexBuffer> instanceColors;   // one colour per cube
    std::shared_ptr<nolvar::ForwardRenderer> renderer;
    int width = 0;  // pixels: the viewport's width, read in init
    int height = 0; // pixels
    bool firstFrame = true;
    float previousFraction = 0.0f; // the sequence's progress (localTime / duration) mod 1 at the last frame
};
