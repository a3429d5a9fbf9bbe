// The warehouse of the burn sequences (burn1, burn2 and burn3 share this one
// scene, so its clock and the warehouse's animation run on from one into the
// next). The imported "warehouse" is lit by its own lights through the
// forward renderer, with shadow maps and normal-mapped concrete and rust,
// and surrounded by a sky box; the lamp on the node "Lamp_shafts" pours
// volumetric light shafts into the hall. The mesh on the node "Screen" shows
// a signal picture, and while the warehouse transition runs the incoming
// sequence's picture (that transition hands the cubes sequence to it before
// that takes over the whole frame). The imported camera is pushed back and
// to the side by the tracks "burn.dolly" and "burn.truck", so that a shot
// can open on a move where the path itself starts slowly.
//
// A frame has five phases:
//   1. the lamp's distance cube: six 2048 x 2048 faces of the distance from
//      the lamp to the nearest surface ("linear-depth" program);
//   2. the camera's distance image, viewport size, same program;
//   3. the lit picture: the warehouse, then the sky box, through the
//      forward renderer;
//   4. the shafts at half the viewport size in each direction: the "shaft"
//      program marches each camera ray through the lamp's light, in shadow
//      wherever the distance cube says a surface lies between;
//   5. the composite of picture and shafts into the sequence's output
//      ("shaft-blit").
// The cube dominates the frame's cost, so only the texels that something
// moving may have changed are drawn again (`LampCubeDamage`): the patches
// of the turning fan and the swinging pendant, or everything when the lamp
// moves. The cube therefore holds exactly what drawing every face gives.
//
// A seek only sets the scene's clock: every frame poses the warehouse from
// the clock, and the lamp cube compares poses, not times, so the frame after
// a jump is the frame of a straight run.
#pragma once

#include "scenes/LampCubeDamage.h"
#include "timeline/IScene.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace nolvar {
class Camera;
class Effect;
class ForwardRenderer;
class FrameBuffer;
class LightActor;
struct Material;
class Program;
class Scene;
class Texture;
} // namespace nolvar
class PostProcess;
class Sequence;

// How the screen looks in a frame of `sequence`: the signal picture, or,
// once the warehouse transition (the one that hands its incoming picture to
// this scene) has begun, the incoming picture at an ambient level that rises
// to 1 at the sequence's end. A fade to black keeps the signal: the fade
// darkens the whole frame, the screen with it.
constexpr float screenSignalLevel = 0.9f; // ambient level of the signal picture
struct ScreenLook {
    bool showsIncoming = false; // the material shows the transition's to-texture
    glm::vec3 ambient{0.0f};    // linear RGB; the shown picture's brightness
};
ScreenLook screenLookAt(const Sequence& sequence);

class BurnScene : public IScene {
public:
    static constexpr int lampCubeSize = 2048; // texels, width and height of each face
    static constexpr float lampNear = 0.1f;   // world units: near plane of the lamp's faces

    BurnScene();
    ~BurnScene() override;

    // Takes over the warehouse, gives its materials their texture maps, sets
    // up its camera and shadow lights, builds the sky box and every target.
    // Data the warehouse lacks (no camera, no "Lamp_shafts", ...) is named
    // in one line on standard error and its step is skipped. Always true.
    bool init() override;
    // Attaches `output` as the target of the composite.
    void start(const TexturePtr& output, Sequence* sequence) override;
    // One frame into `output` (the five phases, after the screen and the
    // animation are brought to this frame).
    void render(const TexturePtr& output, Sequence* sequence) override;
    // Advances the clock by the frame delta once per frame of the show: at
    // the midpoint of a fade between two burn sequences both sides draw the
    // scene, and the warehouse must not skip a frame there.
    void postRender(const TexturePtr& output, Sequence* sequence) override;
    void seek(float sceneTime) override;

    // What a frame's phases share: the camera's matrices and the lamp.
    struct Frame {
        glm::mat4 view{1.0f};        // world to eye
        glm::mat4 projection{1.0f};  // eye to clip
        glm::mat4 cameraWorld{1.0f}; // eye to world
        glm::vec3 cameraPosition{0.0f};
        glm::vec3 lampPosition{0.0f}; // world space
        float lampRange = 0.0f;       // world units: the lamp light's decay
        glm::vec3 lampColor{0.0f};    // linear RGB
    };

    // The frame's state before the phases: the screen's material for
    // `sequence`, the warehouse animated to the scene's time, the camera and
    // the lamp read. False when the warehouse has no camera (nothing to draw).
    bool prepareFrame(const Sequence& sequence, Frame& frame);
    // Gives the lamp's cube and its framebuffer their storage, once.
    void allocateLampCube();
    void drawLampCube(const Frame& frame);
    void drawCameraDistances(const Frame& frame);
    void drawLitPicture();
    void drawShafts(const Frame& frame);
    void composite();

    // Read by tests and benchmarks.
    std::shared_ptr<nolvar::Scene> warehouseScene; // the warehouse's actors, lights, camera and animation
    std::shared_ptr<nolvar::Scene> skyScene;       // the sky box
    std::shared_ptr<nolvar::LightActor> shaftLight; // the light on "Lamp_shafts"; may be empty
    std::vector<std::shared_ptr<nolvar::Material>> screenMaterials; // materials of the meshes on "Screen"
    std::shared_ptr<nolvar::Texture> signalPicture;  // what the screen shows before the cubes; may be empty
    std::shared_ptr<nolvar::Texture> sceneColor;     // the lit picture, viewport size
    std::shared_ptr<nolvar::Texture> linearDepth;    // camera distances, viewport size
    std::shared_ptr<nolvar::Texture> shaftImage;     // the shafts, half the viewport size
    std::shared_ptr<nolvar::Texture> lightDepthCube; // lamp distances
    std::unique_ptr<PostProcess> shaftPass;          // camera distances and lamp cube -> shafts
    std::unique_ptr<PostProcess> compositePass;      // picture and shafts -> the sequence's output
    LampCubeDamage lampCubeDamage{lampCubeSize, lampNear};
    int lampFacesDrawn = 0;    // faces the last frame drew into the lamp cube (whole or in part), 0..6
    long lampTexelsDrawn = 0;  // texels it drew there, of 6 x 2048 x 2048

private:
    void takeOverWarehouse();
    void loadMaterialMaps();
    void setUpCamera();
    void setUpShadows();
    void buildSkyBox();
    void findShaftLight();
    void findScreen();
    void createTargets();
    void buildPasses();
    void updateScreen(const Sequence& sequence);
    void moveCamera(nolvar::Camera& camera) const;
    void drawDistances(const glm::mat4& view, const glm::mat4& projection);

    std::shared_ptr<nolvar::Program> linearDepthProgram;
    std::shared_ptr<nolvar::Program> shaftProgram;
    std::shared_ptr<nolvar::Program> shaftBlitProgram;
    std::shared_ptr<nolvar::Effect> skyEffect;
    std::shared_ptr<nolvar::FrameBuffer> sceneFrameBuffer;
    std::shared_ptr<nolvar::FrameBuffer> cubeFrameBuffer;
    std::shared_ptr<nolvar::FrameBuffer> depthFrameBuffer;
    std::shared_ptr<nolvar::FrameBuffer> shaftFrameBuffer;
    std::shared_ptr<nolvar::FrameBuffer> outputFrameBuffer;
    std::shared_ptr<nolvar::ForwardRenderer> renderer;
    int width = 0;  // pixels: the viewport's width, read in init
    int height = 0; // pixels
    glm::mat4 shaftInverseView{1.0f}; // "invViewMatrix" of the shaft pass, read by the pass when it runs
    glm::mat4 shaftProjection{1.0f};  // "projMatrix" of the shaft pass, likewise
    float clockAdvancedAt = -1.0f; // show time (seconds) of the frame that last advanced `time`
};
