// The intro (0-16 s): the two animated mesh actors of the imported scene
// "intro" each drawn as a mosaic of 80 x 45 square tiles, tile i showing its
// own piece of a picture ("credits" on the first actor, "loading" on the
// second), with a box of CPU particles drifting over them.
//
// Every tile has a random depth z in -16..32, drawn once in tile order; the
// track "mosaic.offset" scales those depths every frame (0: a flat picture
// in the node's plane z = 0; larger values spread the tiles in depth). The
// track "mosaic.pscale" sizes the particles. Each mosaic is one instanced
// indexed draw of a shared quad: per instance a model matrix (locations
// 8-11, rewritten every frame) and a texture matrix (locations 12-15,
// fixed) feed the program "mosaic", whose fragment stage colours the
// tiles, fogging far ones into the sky. Round them a grid on the far
// plane (the program "intro-backdrop")
// draws that sky along the view rays: a haze with drifting clouds and a
// cold key light, so the space around the cards has depth. The mosaics
// follow their nodes through the file's animation, driven by the
// sequence's local time, filmed by the file's first camera.
//
// Both mosaics share one model-matrix buffer: their tiles sit at the same
// node-space places with the same offset, so one rewrite a frame serves
// both. Missing data shows less instead of failing: without the intro file
// (or its camera) only the background is cleared; a picture that did not load shows black
// tiles; a missing or unusable mosaic program leaves out the tiles.
#pragma once

#include "timeline/IScene.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace nolvar {
class Camera;
class Effect;
class Mesh;
class MeshActor;
class Program;
class Scene;
class VertexBuffer;
} // namespace nolvar
class ParticleSystem;

class MosaicScene : public IScene {
public:
    static constexpr int columns = 80;
    static constexpr int rows = 45;
    static constexpr int tileCount = columns * rows;

    MosaicScene();
    ~MosaicScene() override;

    // Program, tiles (one random draw each, in tile order), the shared quad
    // and instance buffers, the intro camera (60 degrees, 16:9, 0.1-400),
    // one mosaic per mesh actor of "intro", and the particle box
    // (-60, -20, -40)-(-95, 20, 20).
    bool init() override;
    // Rewrites the tile matrices with the current "mosaic.offset", moves the
    // intro scene to the sequence's local time, clears the depth (and
    // `output` too when there is no sky to fill it), draws the mosaics and
    // the sky round them, then advances and draws the particles over them.
    void render(const TexturePtr& output, Sequence* sequence) override;

    // Writes translate(x_i, y_i, offset * z_i) for every tile into
    // `matrices` (tileCount column-major 4 x 4 float matrices).
    void writeModelMatrices(float offset, float* matrices) const;
    // The texture matrix of tile `index`: its piece of the picture.
    static glm::mat4 textureMatrix(int index);

    std::shared_ptr<nolvar::Program> program;
    std::shared_ptr<nolvar::Effect> effect;
    std::vector<std::shared_ptr<nolvar::MeshActor>> actors; // the mosaics, in picture order
    std::shared_ptr<nolvar::Scene> introScene;
    std::vector<glm::vec3> tiles;                      // x = col - 40, y = row - 22, z = -16..32
    std::shared_ptr<nolvar::VertexBuffer> modelMatrices; // tileCount matrices, shared by the mosaics
    std::unique_ptr<ParticleSystem> particles;
    std::shared_ptr<nolvar::Effect> backdrop;    // the sky's program and noise texture
    std::shared_ptr<nolvar::Mesh> backdropGrid;  // the grid the sky is drawn on

private:
    std::vector<glm::mat4> placeTiles();
    void drawBackdrop(const nolvar::Camera& camera, float localTime);
};
