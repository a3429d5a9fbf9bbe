// The greetings scene (greetings1): the greetings text model "longtext"
// dissolved into clouds of glowing sprite particles, one `ParticleMesh` per
// mesh actor, hung on the model's own animated nodes and filmed by its
// animated camera; around them the "cube" model scaled a hundred times and
// painted by the "noise" program; among the names two tubes, warm and
// cool, growing from the floor to a height of 22, each at its own
// jittering pace. The tubes braid round the names: at each name's height
// both pass behind it, and between two names they swing round in front,
// crossing above and below the text instead of through it. Without names
// to braid round (a text model with fewer than two) they climb two
// intertwined spirals about a unit from the axis instead. A bloom chain
// writes the picture into the sequence's output. The text meshes
// themselves are never drawn.
//
// Each tube has a clock of its own. Every frame it moves on by the frame's
// step times a fresh random pace between 0.001 and 3 (one draw per tube per
// frame from the show's generator), except that it catches up at 1.2 when
// more than three seconds behind the sequence and waits at 0.1 when more
// than three seconds ahead; the tube is grown to clock / duration, and is
// complete from the frame its clock passes the duration on.
//
// Nothing is reset when the sequence starts; particles step only while the
// scene renders. A seek (`seek`) sets both tube clocks where a straight run
// has them on average at the new time and regrows the tubes there, and has
// the next frame restart the particles from their seeded state and run them
// forward to that time.
#pragma once

#include "scenes/BezierPath.h"
#include "timeline/IScene.h"

#include <array>
#include <memory>
#include <vector>

namespace nolvar {
class Camera;
class Effect;
class ForwardRenderer;
class FrameBuffer;
class RenderBuffer;
class Scene;
class Texture;
template <typename T>
class Uniform1;
} // namespace nolvar
class CurveMesh;
class ParticleMesh;
class PostProcess;

class ParticleScene : public IScene {
public:
    static constexpr int tubeCount = 2;
    static constexpr float spriteSize = 0.01f;  // world units: the "size" of the particle sprites
    static constexpr float zFar = 400.0f;       // world units: the camera's far plane
    static constexpr float cubeScale = 100.0f;  // the surrounding cube, times its model size
    static constexpr float bloomStrength = 2.0f;
    // World units where the camera's light fades out: twice as far as the
    // farthest tube point from where the camera's last move ends (about 29
    // units), so that the whole column stays lit as the sequence ends.
    static constexpr float cameraLightReach = 60.0f;

    ParticleScene();
    ~ParticleScene() override;

    // The spiral along which tube `k` (0 or 1) grows without names to braid
    // round: 16 cubic segments from (±1, 0, 0) up to a height of 22, the
    // second mirroring the first's joints through the vertical axis.
    static const BezierPath& spiralPath(int k);

    // Where a name stands: the height of its node and its direction from the
    // vertical axis, radians about +y (0 towards +z, pi/2 towards +x).
    struct NameMark {
        float height = 0.0f;
        float angle = 0.0f;
    };
    static constexpr int braidSegments = 24;       // cubic segments of a braid, each the same height
    static constexpr float braidTop = 22.0f;       // world units: where the braids end
    static constexpr float braidRadius = 2.8f;     // tube 0's distance from the axis
    static constexpr float braidRadiusStep = 0.4f; // tube 1 runs this much further out
    // The braid along which tube `k` (0 or 1) grows round the names `marks`
    // (at least two, in any order): from the floor to `braidTop` at a fixed
    // distance from the axis, at an angle that follows the names' directions
    // (interpolated over height, the shorter way round) and winds one whole
    // turn from one name to the next, forwards for tube 0 and backwards for
    // tube 1, so that both are straight behind every name at its height.
    static BezierPath braidPath(int k, std::vector<NameMark> marks);

    // Tube clock `clock` (seconds) after a frame of `dt` seconds at sequence
    // time `localTime`, given the frame's draw `draw` (0..32767) for the pace.
    static float advanceTubeClock(float clock, float localTime, float dt, int draw);

    // Where a tube clock stands on average after `localTime` seconds of a
    // straight run: the mean pace (1.5) runs it ahead of the sequence until
    // it is three seconds ahead, where it then stays.
    static float expectedTubeClock(float localTime);

    // Builds the clouds, the cube, the tubes with their light and the bloom
    // chain. A missing text model, camera, cube, program or texture is
    // reported in one line and its part is left out; without the text
    // model's camera nothing is drawn and the output is cleared to black.
    bool init() override;
    // Takes the sequence's duration and refreshes the surrounding cube's
    // world matrices.
    void start(const TexturePtr& output, Sequence* sequence) override;
    // One frame at the sequence's local time: animates the text model,
    // draws the tubes, then clouds and cube, steps the particles, moves the
    // tube clocks and regrows the tubes, and runs the bloom chain.
    void render(const TexturePtr& output, Sequence* sequence) override;
    // Sets both tube clocks to `expectedTubeClock(sceneTime)` (`sceneTime`:
    // the sequence time this scene has shown) and regrows the tubes there
    // (once a sequence has shown the scene, so that its duration is known). The particles are restarted
    // from their seeded state and stepped forward to that time by the next
    // frame, so a jump that does not land in this scene costs nothing.
    void seek(float sceneTime) override;

    std::vector<std::shared_ptr<ParticleMesh>> particleMeshes; // one per mesh actor of the text model
    std::shared_ptr<nolvar::Scene> textScene;     // "longtext": camera, animated nodes, particle sources
    std::shared_ptr<nolvar::Scene> particleScene; // the clouds and the noise cube
    std::shared_ptr<nolvar::Scene> curveScene;    // the tubes and their light
    std::shared_ptr<nolvar::Effect> particleEffect;
    std::shared_ptr<nolvar::Effect> noiseEffect;
    std::shared_ptr<nolvar::ForwardRenderer> renderer;
    std::shared_ptr<nolvar::Uniform1<float>> timeUniform; // "time": the sequence's local time, seconds
    std::shared_ptr<nolvar::Uniform1<float>> sizeUniform; // "size": spriteSize
    std::shared_ptr<nolvar::Uniform1<float>> viewportHeightUniform; // pixels: the sprites' side in pixels follows it
    std::shared_ptr<nolvar::Texture> colorTarget;         // viewport size, what the bloom reads
    std::shared_ptr<nolvar::RenderBuffer> depthRenderBuffer;
    std::shared_ptr<nolvar::FrameBuffer> targetFrameBuffer;
    std::shared_ptr<nolvar::Texture> noiseTexture;
    std::shared_ptr<nolvar::Scene> cubeScene;             // "cube"
    std::unique_ptr<PostProcess> postProcess;             // the bloom chain
    std::array<std::shared_ptr<CurveMesh>, tubeCount> curveMeshes;
    std::array<float, tubeCount> curveClocks{};           // seconds, each tube's own clock
    std::array<bool, tubeCount> tubesComplete{};          // grown to the end and frozen
    float sequenceDuration = 0.0f; // seconds: the duration of the sequence last shown, 0 before any
    float pendingSeek = -1.0f;     // seconds: where the next frame settles the particles; < 0: nowhere

private:
    void loadTextModel();
    void buildParticleClouds();
    void buildNoiseCube();
    void buildTubes();
    void addCameraLight();
    void makeTargets();
    std::shared_ptr<nolvar::Camera> camera() const;
    std::vector<NameMark> nameMarks() const;
    void clearTarget();
    void advanceTubes(float localTime, float dt);
    void growTubes();
    void settleParticles(float sceneTime);
};
