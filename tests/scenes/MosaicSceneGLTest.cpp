// The intro mosaic scene on a real context with the shipped intro file and
// pictures: one random depth per tile in tile order, tile pieces of the
// picture at both ends of the mosaic, "mosaic.offset" scaling the depths,
// one instanced draw per mosaic actor, and frames that are real pictures
// changing with both tracks.
#include "engine/gpu/Buffer.h"
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/RenderBuffer.h"
#include "engine/gpu/TextureManager.h"
#include "engine/import/FbxImporter.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Scene.h"
#include "scenes/MosaicScene.h"
#include "scenes/ParticleSystem.h"
#include "scenes/Random.h"
#include "tests/scenes/SceneTestSupport.h"

#include <cmath>
#include <vector>

namespace {

using scenetest::Pixels;
using scenetest::sequenceAt;

// Averages the absolute difference of every byte, alpha included, so a result of 3.0 means the two
// frames differ by three levels per channel on average. The loop runs over a's length, so b must
// be at least as long as a.
double meanDifference(const Pixels& a, const Pixels& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / a.size();
}

// Gives the standard deviation of luma over RGBA pixels, using the 0.299/0.587/0.114 weights and
// skipping alpha. A single-colour frame gives about 0, and a picture with real content gives well
// above 10.
double lumaDeviation(const Pixels& pixels)
{
    double sum = 0.0;
    double squares = 0.0;
    const size_t count = pixels.size() / 4;
    for (size_t i = 0; i < count; ++i) {
        double luma = 0.299 * pixels[i * 4] + 0.587 * pixels[i * 4 + 1] + 0.114 * pixels[i * 4 + 2];
        sum += luma;
        squares += luma * luma;
    }
    double mean = sum / count;
    // The variance is computed as mean of squares minus square of the mean. Rounding can push it
    // slightly below zero on a flat frame, so it is clamped before the square root.
    return std::sqrt(std::max(0.0, squares / count - mean * mean));
}

glm::vec2 pictureCoordinate(int tile, float u, float v)
{
    // Here w is 1, so the translation part of the tile's texture matrix applies. The result is
    // where corner (u, v) of the tile's unit quad lands in the picture.
    return glm::vec2(MosaicScene::textureMatrix(tile) * glm::vec4(u, v, 0.0f, 1.0f));
}

class MosaicSceneTest : public scenetest::SceneTest {
protected:
    void loadShowData()
    {
        // Set the viewport first, because attachDepthBuffer sizes its render buffer from
        // viewport.width and viewport.height.
        useViewport(320);
        attachDepthBuffer();
        show->resources.meshMap["intro"] = nolvar::importScene("data/meshes/intro.fbx");
        auto& textures = nolvar::TextureManager::instance();
        show->resources.textureMap["credits"] = textures.load("data/textures/credits.png", GL_TEXTURE_2D, "credits");
        show->resources.textureMap["loading"] = textures.load("data/textures/loading.jpg", GL_TEXTURE_2D, "loading");
        show->resources.textureMap["particle"] =
            textures.load("data/textures/particle.png", GL_TEXTURE_2D, "particle");
        ASSERT_TRUE(show->resources.loadPrograms({"psystem", "mosaic", "intro-backdrop"}));
        // Scene passes draw with whatever GL viewport is current, so it is set to the 320-wide
        // target here.
        glViewport(0, 0, viewport.width, viewport.height);
    }

    // A depth buffer on the show's frame buffer, as the show has: the tiles
    // are depth-tested, and the sky fills only what they leave.
    void attachDepthBuffer()
    {
        depthBuffer = nolvar::createDepthRenderBuffer(viewport.width, viewport.height);
        // The attach acts on the bound frame buffer, so the frame buffer is bound around the call
        // and unbound afterwards.
        show->state.frameBuffer->bind(GL_FRAMEBUFFER);
        show->state.frameBuffer->attachRenderBuffer(depthBuffer);
        show->state.frameBuffer->unbind(GL_FRAMEBUFFER);
    }

    std::shared_ptr<nolvar::RenderBuffer> depthBuffer;

    Pixels frameAt(MosaicScene& scene, float localTime)
    {
        auto output = outputTexture();
        // The scene runs inside a 16-second sequence, and localTime is seconds into it.
        auto sequence = sequenceAt(localTime, 16.0f);
        scene.render(output, sequence.get());
        EXPECT_NO_GL_ERROR() << "at " << localTime << " s";
        return scenetest::readPixels(output, viewport.width, viewport.height);
    }
};

TEST_F(MosaicSceneTest, TilePiecesCoverThePicture)
{
    EXPECT_EQ(pictureCoordinate(0, 0.0f, 0.0f), glm::vec2(0.0f, 0.0f));
    // Tile 0's quad spans 1/80 by 1/45 of the picture, so 80 columns by 45 rows of tiles give 3600
    // pieces.
    EXPECT_EQ(pictureCoordinate(0, 1.0f, 1.0f), glm::vec2(1.0f / 80.0f, 1.0f / 45.0f));
    // Tile 3599 is column 79 (3599 % 80) in row 44 (3599 / 80). Its quad should therefore run from
    // (79/80, 44/45) to the picture's far corner (1, 1).
    const glm::vec2 lastLow = pictureCoordinate(3599, 0.0f, 0.0f);
    const glm::vec2 lastHigh = pictureCoordinate(3599, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(lastLow.x, 79.0f / 80.0f);
    EXPECT_FLOAT_EQ(lastLow.y, 44.0f / 45.0f);
    EXPECT_FLOAT_EQ(lastHigh.x, 1.0f);
    EXPECT_FLOAT_EQ(lastHigh.y, 1.0f);
    // Tile 81 is row 1, column 1. The centre of its quad lies at (1 + 0.5)/80 across and (1 +
    // 0.5)/45 up.
    EXPECT_FLOAT_EQ(pictureCoordinate(81, 0.5f, 0.5f).x, 1.5f / 80.0f) << "column 1";
    EXPECT_FLOAT_EQ(pictureCoordinate(81, 0.5f, 0.5f).y, 1.5f / 45.0f) << "row 1";
}

TEST_F(MosaicSceneTest, TilesTakeOneDrawEachAndTheOffsetScalesTheirDepth)
{
    // Seeding with 1 lets the loop below replay the generator from the same state.
    DemoRandom::seed(1);
    MosaicScene scene;
    ASSERT_TRUE(scene.init());
    ASSERT_EQ(scene.tiles.size(), 3600u);
    std::uint32_t state = 1;
    for (int i = 0; i < 3600; ++i) {
        // Each step multiplies the state by 214013 and adds 2531011, wrapping at 2^32. Bits 16 to
        // 30 then give 0 to 32767, which is scaled to a depth in -16..32. From state 1 the first
        // draw is 41, so z = 41/32767 × 48 − 16 ≈ −15.94.
        state = state * 214013u + 2531011u;
        const float z = static_cast<float>(((state >> 16) & 0x7FFF) / 32767.0 * 48.0 - 16.0);
        // Tile i sits at column − 40 across (−40..39) and row − 22 up (−22..22).
        ASSERT_EQ(scene.tiles[i], glm::vec3(i % 80 - 40, i / 80 - 22, z)) << "tile " << i;
    }
    std::vector<float> matrices(3600 * 16);
    // Elements 12 to 14 are the translation column of each 16-float matrix. With a factor of 0,
    // every tile keeps its x and y and lies flat.
    scene.writeModelMatrices(0.0f, matrices.data());
    for (int i = 0; i < 3600; ++i) {
        const float* m = &matrices[i * 16];
        ASSERT_EQ(m[12], scene.tiles[i].x);
        ASSERT_EQ(m[13], scene.tiles[i].y);
        ASSERT_EQ(m[14], 0.0f) << "tile " << i << " lies in the plane z = 0";
        // The diagonal summing to 4 matches an unscaled, unrotated matrix.
        ASSERT_EQ(m[0] + m[5] + m[10] + m[15], 4.0f);
    }
    // With a factor of 1 the depths are the drawn z values. The extremes must come within one unit
    // of −16 and 32, which shows the 3600 draws span the whole range.
    scene.writeModelMatrices(1.0f, matrices.data());
    float nearest = 100.0f;
    float farthest = -100.0f;
    for (int i = 0; i < 3600; ++i) {
        nearest = std::min(nearest, matrices[i * 16 + 14]);
        farthest = std::max(farthest, matrices[i * 16 + 14]);
    }
    EXPECT_GE(nearest, -16.0f);
    EXPECT_LT(nearest, -15.0f);
    EXPECT_LE(farthest, 32.0f);
    EXPECT_GT(farthest, 31.0f);
    EXPECT_NO_GL_ERROR();
}

TEST_F(MosaicSceneTest, OneInstancedDrawPerMosaicActorWithItsPicture)
{
    loadShowData();
    MosaicScene scene;
    ASSERT_TRUE(scene.init());
    ASSERT_TRUE(scene.program->linked);
    ASSERT_EQ(scene.actors.size(), 2u);
    const char* pictures[] = {"credits", "loading"};
    for (size_t i = 0; i < 2; ++i) {
        const nolvar::Geometry& geometry = *scene.actors[i]->mesh->geometry;
        // One draw covers all 3600 tiles, each an indexed quad of six indices (two triangles).
        EXPECT_EQ(geometry.drawCall.instanceCount, 3600);
        EXPECT_EQ(geometry.drawCall.count, 6);
        EXPECT_EQ(geometry.indexCount, 6);
        EXPECT_EQ(geometry.attributes.at(8).attribute.divisor, 1u);
        EXPECT_EQ(geometry.attributes.at(15).attribute.offset, 48);
        // The two buffers each hold 64 bytes per tile (3600 × 64 = 230400). Attribute 15 reads at
        // offset 48, the fourth 16-byte column of such a record.
        EXPECT_EQ(scene.actors[i]->mesh->getAttributeBuffer(8)->size, 230400);
        EXPECT_EQ(scene.actors[i]->mesh->getAttributeBuffer(12)->size, 230400);
        EXPECT_EQ(scene.actors[i]->mesh->material->textures.at("tex0"), show->resources.getTexture(pictures[i]));
        // Each mosaic actor shares its node with the matching intro actor, so both move together.
        EXPECT_EQ(scene.actors[i]->node, scene.introScene->meshActors[i]->node);
    }
    EXPECT_EQ(scene.particles->boundsMin, glm::vec3(-60.0f, -20.0f, -40.0f));
    EXPECT_EQ(scene.particles->boundsMax, glm::vec3(-95.0f, 20.0f, 20.0f));
}

TEST_F(MosaicSceneTest, FramesArePicturesThatChangeWithTheTracks)
{
    loadShowData();
    MosaicScene scene;
    ASSERT_TRUE(scene.init());
    // A fixed 1/30 s step keeps the particle update the same from run to run.
    show->state.frameDelta = 1.0f / 30.0f;
    // A particle scale of 0 keeps the particles out of these frames, so only the tiles can make
    // them differ.
    setTrack("mosaic.pscale", 0.0f);
    setTrack("mosaic.offset", 0.0f);
    const Pixels flat = frameAt(scene, 7.0f);
    EXPECT_GT(lumaDeviation(flat), 10.0) << "the credits picture";
    setTrack("mosaic.offset", 2.0f);
    const Pixels spread = frameAt(scene, 7.0f);
    EXPECT_GT(lumaDeviation(spread), 10.0);
    // Both frames are taken at 7 s and only the offset changed, so this difference comes from the
    // tiles' depths alone.
    EXPECT_GT(meanDifference(flat, spread), 3.0) << "the tiles spread in depth";

    setTrack("mosaic.offset", 0.0f);
    const Pixels title = frameAt(scene, 12.5f);
    EXPECT_GT(lumaDeviation(title), 10.0) << "the title picture";
    setTrack("mosaic.pscale", 1.0f);
    const Pixels withParticles = frameAt(scene, 12.5f);
    EXPECT_GT(meanDifference(title, withParticles), 1.0) << "the particles show with a size";
    // The 7 s and 12.5 s frames, both flat, must differ clearly.
    EXPECT_GT(meanDifference(flat, title), 5.0) << "the camera moved to the other picture";
}

// At 2 s the tiles are still flying in on the left; the right edge of the
// frame shows the sky alone: blue rather than the grey the target is
// cleared to, and shaded, brighter towards the key light above than below
// (the counter-light is warm and low, so the strip stays blue but not by
// much).
TEST_F(MosaicSceneTest, TheSkyFillsTheSpaceBesideTheTiles)
{
    loadShowData();
    MosaicScene scene;
    ASSERT_TRUE(scene.init());
    show->state.frameDelta = 1.0f / 30.0f;
    setTrack("mosaic.pscale", 0.0f);
    setTrack("mosaic.offset", 2.0f);
    const Pixels frame = frameAt(scene, 2.0f);
    // The strip is the rightmost tenth of the frame, 32 columns at width 320.
    const int strip = viewport.width / 10;
    double red = 0.0;
    double blue = 0.0;
    double upper = 0.0;
    double lower = 0.0;
    for (int y = 0; y < viewport.height; ++y)
        for (int x = viewport.width - strip; x < viewport.width; ++x) {
            const unsigned char* p = &frame[(static_cast<size_t>(y) * viewport.width + x) * 4];
            red += p[0];
            blue += p[2];
            (y >= viewport.height / 2 ? upper : lower) += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        }
    // The count of pixels in the strip, used to turn the sums into mean red and mean blue levels.
    const double count = static_cast<double>(strip) * viewport.height;
    EXPECT_GT(blue / count, red / count + 4.0) << "a blue sky, not the grey clear";
    // The half of the frame at rows height/2 and above must be more than 20% brighter than the
    // rest.
    EXPECT_GT(upper, lower * 1.2) << "lighter towards the key light";
}

TEST_F(MosaicSceneTest, WithoutTheIntroFileOnlyTheBackgroundShows)
{
    // Without loadShowData there is no intro mesh, no pictures and no programs, yet init still
    // succeeds with no actors.
    MosaicScene scene;
    ASSERT_TRUE(scene.init());
    EXPECT_TRUE(scene.actors.empty());
    const Pixels frame = frameAt(scene, 3.0f);
    // A deviation under 0.01 means the frame is one uniform colour.
    EXPECT_LT(lumaDeviation(frame), 0.01);
    EXPECT_NEAR(frame[0], 26, 1) << "dark grey";
}

} // namespace
