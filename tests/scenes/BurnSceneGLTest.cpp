// The burn scene. Without a context: the screen's rule for each kind of
// outgoing transition (fades keep the signal), and the lamp cube's face views against GL's own
// table of which texel a direction samples. On a context, with a small
// warehouse built in code: the shafts are cut by what stands between the
// lamp and the air, the shaft pass runs at the floored half viewport, a
// lamp-cube face is drawn again only when something it shows moved and the
// cube then holds what drawing every face gives, and missing data is named
// and skipped. With the real warehouse: frames along the sequences are
// pictures with shafts, the dolly and truck tracks move the camera off its
// path, the materials carry their trilinearly filtered maps,
// and the screen shows its signal picture, then the incoming picture during
// the warehouse transition.
#include "engine/gpu/Material.h"
#include "engine/gpu/Program.h"
#include "engine/import/FbxImporter.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ForwardRenderer.h"
#include "engine/scene/Light.h"
#include "engine/scene/Scene.h"
#include "scenes/BurnScene.h"
#include "show/ShaderFolder.h"
#include "tests/engine/scene/RendererScenes.h"
#include "tests/scenes/SceneTestSupport.h"
#include "timeline/ResourceTables.h"
#include "timeline/Transition.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

using scenetest::Pixels;
using scenetest::sequenceAt;

// ---------------------------------------------------------------------------
// The screen's rule.

TEST(BurnScreenTest, ShowsTheIncomingPictureOnceTheWarehouseTransitionBeginsAndTheSignalOtherwise)
{
    WarehouseTransition warehouse;
    warehouse.configure({"warehouse", "transitionBlend", 8.0f, 0.5f, 1.0f, nullptr}, nullptr);
    Transition fadeBlack1;
    fadeBlack1.configure({"fadeBlack1", "transitionFade", 1.0f, 0.5f, 0.5f, nullptr}, nullptr);
    struct Case {
        Transition* outgoing;
        float localTime; // of a sequence of 8 seconds
        bool showsIncoming;
        float ambient;
    };
    // A fade to black keeps the signal to its end: showing the fade's
    // incoming side there would turn the screen black before the fade.
    const float signal = screenSignalLevel;
    const Case cases[] = {
        {&warehouse, 3.9f, false, signal}, {&warehouse, 4.0f, true, 0.5f},    {&warehouse, 6.0f, true, 0.75f},
        {&warehouse, 8.0f, true, 1.0f},    {&fadeBlack1, 7.4f, false, signal}, {&fadeBlack1, 7.5f, false, signal},
        {&fadeBlack1, 7.75f, false, signal}, {&fadeBlack1, 8.0f, false, signal}, {nullptr, 8.0f, false, signal},
    };
    for (const Case& c : cases) {
        auto sequence = sequenceAt(c.localTime, 8.0f);
        sequence->outTransition = c.outgoing;
        const ScreenLook look = screenLookAt(*sequence);
        const std::string where = (c.outgoing ? std::to_string(c.outgoing->duration) + " s transition" : "none") +
                                  " at " + std::to_string(c.localTime) + " s";
        EXPECT_EQ(look.showsIncoming, c.showsIncoming) << where;
        EXPECT_NEAR(look.ambient.r, c.ambient, 1e-5f) << where;
        EXPECT_EQ(look.ambient.r, look.ambient.b) << where;
    }
}

// ---------------------------------------------------------------------------
// The cube faces.

// GL's face coordinates (sc, tc) / |ma| of direction r on the face whose
// major axis it has, from the cube-map selection table of the GL
// specification.
glm::vec2 glFaceCoordinates(int face, const glm::vec3& r)
{
    switch (face) {
    case 0: return glm::vec2(-r.z, -r.y) / std::abs(r.x);
    case 1: return glm::vec2(r.z, -r.y) / std::abs(r.x);
    case 2: return glm::vec2(r.x, r.z) / std::abs(r.y);
    case 3: return glm::vec2(r.x, -r.z) / std::abs(r.y);
    case 4: return glm::vec2(r.x, -r.y) / std::abs(r.z);
    default: return glm::vec2(-r.x, -r.y) / std::abs(r.z);
    }
}

TEST(BurnCubeFacesTest, EachFaceDrawsADirectionWhereGlSamplesIt)
{
    const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 50.0f);
    const glm::vec3 eye(3.0f, -2.0f, 7.0f);
    for (int face = 0; face < 6; ++face) {
        const glm::vec3 axis = cubeFaces[face].direction;
        // Two directions across the face, in every quadrant of it.
        const glm::vec3 across1 = axis.x != 0.0f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
        const glm::vec3 across2 = glm::cross(axis, across1);
        for (float a : {-0.7f, -0.2f, 0.4f, 0.9f}) {
            for (float b : {-0.8f, 0.3f, 0.6f}) {
                const glm::vec3 direction = axis + a * across1 + b * across2;
                const glm::vec4 clip = projection * cubeFaceView(eye, face) * glm::vec4(eye + direction * 5.0f, 1.0f);
                const glm::vec2 drawn = glm::vec2(clip) / clip.w;
                const glm::vec2 sampled = glFaceCoordinates(face, direction);
                EXPECT_NEAR(drawn.x, sampled.x, 1e-5f) << "face " << face << ", direction (" << a << ", " << b << ")";
                EXPECT_NEAR(drawn.y, sampled.y, 1e-5f) << "face " << face << ", direction (" << a << ", " << b << ")";
            }
        }
    }
}

// ---------------------------------------------------------------------------
// On a context.

bool isOpaqueBlack(const Pixels& pixels)
{
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] || pixels[i + 1] || pixels[i + 2] || pixels[i + 3] != 255)
            return false;
    return true;
}

// The red channel of a float texture's level 0 (any target but cube maps),
// bottom row first.
std::vector<float> readRed(const std::shared_ptr<nolvar::Texture>& texture, GLenum target = GL_TEXTURE_2D)
{
    nolvar::Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<float> red(static_cast<size_t>(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, GL_RED, GL_FLOAT, red.data());
    texture->unbind();
    return red;
}

// Mean of the red channel of the columns [first, last) of a `width`-wide image.
double columnsMean(const std::vector<float>& image, int width, int first, int last)
{
    double sum = 0.0;
    size_t count = 0;
    for (size_t row = 0; row < image.size() / width; ++row)
        for (int column = first; column < last; ++column, ++count)
            sum += image[row * width + column];
    return count ? sum / count : 0.0;
}

// A warehouse built in code: a lamp on "Lamp_shafts" 10 units above the
// origin reaching 40 units, a plate that roofs over the half x < 0 at a
// height of 5, a small box beside the lamp on its +X side, a screen, and a
// camera below the plate looking down -Z with the plate's edge in the middle
// of its picture.
struct SmallWarehouse {
    std::shared_ptr<nolvar::Scene> scene = std::make_shared<nolvar::Scene>();
    std::shared_ptr<nolvar::TransformNode> lampNode;
    std::shared_ptr<nolvar::TransformNode> boxNode;

    explicit SmallWarehouse(bool withLampAndScreen = true)
    {
        add("Plate", scenetest::makeBoxMesh({10.0f, 0.1f, 40.0f}), glm::vec3(-10.0f, 5.0f, 0.0f));
        boxNode = add("Box", scenetest::makeBoxMesh(glm::vec3(0.5f)), glm::vec3(5.0f, 10.0f, 0.0f));
        auto cameraNode = std::make_shared<nolvar::TransformNode>("Camera");
        scene->root->addChild(cameraNode);
        auto camera = std::make_shared<nolvar::Camera>();
        camera->setViewMatrix(glm::lookAt(glm::vec3(0, 2, 20), glm::vec3(0, 2, 0), glm::vec3(0, 1, 0)));
        scene->cameras.push_back(std::make_shared<nolvar::CameraActor>(cameraNode, camera));
        if (withLampAndScreen) {
            add("Screen", scenetest::makeQuadMesh(1.0f), glm::vec3(8.0f, 3.0f, -20.0f));
            scene->meshActors.back()->mesh->setMaterial(std::make_shared<nolvar::Material>("Screen"));
            lampNode = std::make_shared<nolvar::TransformNode>("Lamp_shafts");
            lampNode->localMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 10.0f, 0.0f));
            scene->root->addChild(lampNode);
            auto lamp = std::make_shared<nolvar::PointLight>();
            lamp->decay = 40.0f;
            lamp->color = glm::vec3(1.0f, 0.8f, 0.6f);
            lamp->enabled = false; // lights only the shafts, so the lit picture stays cheap
            scene->lights.push_back(std::make_shared<nolvar::LightActor>(lampNode, lamp));
        }
        scene->root->updateWorldMatrix();
    }

    std::shared_ptr<nolvar::TransformNode> add(const char* name, std::shared_ptr<nolvar::Mesh> mesh,
                                               const glm::vec3& position)
    {
        auto node = std::make_shared<nolvar::TransformNode>(name);
        node->localMatrix = glm::translate(glm::mat4(1.0f), position);
        scene->root->addChild(node);
        scene->addMeshActor(std::move(mesh), nullptr, node);
        return node;
    }
};

class BurnSceneTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        show->state.renderer = std::make_shared<nolvar::ForwardRenderer>(std::string(shaderFolder));
        ASSERT_TRUE(show->resources.loadPrograms({"linear-depth", "shaft", "shaft-blit", "cubemap"}));
    }

    void useWarehouse(const std::shared_ptr<nolvar::Scene>& warehouse)
    {
        show->resources.meshMap["warehouse"] = warehouse;
    }

    void loadRealWarehouse()
    {
        useWarehouse(nolvar::importScene("data/meshes/warehouse.fbx"));
        show->resources.meshMap["cube"] = nolvar::importScene("data/meshes/cube.fbx");
        ASSERT_TRUE(show->resources.meshMap["warehouse"]);
        ASSERT_TRUE(show->resources.meshMap["cube"]);
    }

    // Renders a frame of `scene` at scene time `time` for a burn sequence of
    // 8 seconds at `localTime`, into `output`.
    void renderAt(BurnScene& scene, float time, float localTime, const std::shared_ptr<nolvar::Texture>& output,
                  Transition* outgoing = nullptr)
    {
        auto sequence = sequenceAt(localTime, 8.0f);
        sequence->outTransition = outgoing;
        scene.time = time;
        scene.start(output, sequence.get());
        scene.render(output, sequence.get());
        EXPECT_NO_GL_ERROR() << "at " << time << " s";
    }

    std::vector<std::vector<float>> readCube(const BurnScene& scene)
    {
        std::vector<std::vector<float>> faces;
        for (int face = 0; face < 6; ++face)
            faces.push_back(readRed(scene.lightDepthCube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face));
        return faces;
    }
};

TEST_F(BurnSceneTest, ShaftsAreCutByWhatStandsBetweenTheLampAndTheAir)
{
    SmallWarehouse warehouse;
    useWarehouse(warehouse.scene);
    BurnScene scene;
    ASSERT_TRUE(scene.init());
    renderAt(scene, 0.0f, 1.0f, outputTexture());

    // Red channel of the shafts: the lamp's colour is mostly red.
    const std::vector<float> shafts = readRed(scene.shaftImage);
    const int width = viewport.width / 2;
    const double roofed = columnsMean(shafts, width, 0, width / 4);
    const double open = columnsMean(shafts, width, width * 3 / 4, width);
    EXPECT_GT(open, 0.02) << "the open side has no shafts";
    EXPECT_LT(roofed, open * 0.2) << "the plate does not shade the air below it";
}

TEST_F(BurnSceneTest, ShaftPassRunsAtTheFlooredHalfViewport)
{
    struct Case {
        int width; // window width; the viewport is 16:9
        int halfWidth;
        int halfHeight;
    };
    for (const Case& c : {Case{160, 80, 45}, Case{161, 80, 45}, Case{163, 81, 45}, Case{170, 85, 47}}) {
        useViewport(c.width);
        SmallWarehouse warehouse;
        useWarehouse(warehouse.scene);
        BurnScene scene;
        ASSERT_TRUE(scene.init());
        renderAt(scene, 0.0f, 1.0f, outputTexture());
        const std::string where = "viewport " + std::to_string(viewport.width) + "x" + std::to_string(viewport.height);

        nolvar::Texture::setActiveUnit(GL_TEXTURE0);
        scene.shaftImage->bind();
        GLint width = 0;
        GLint height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        scene.shaftImage->unbind();
        EXPECT_EQ(width, c.halfWidth) << where;
        EXPECT_EQ(height, c.halfHeight) << where;

        nolvar::Program& shaft = *show->resources.programMap["shaft"];
        GLfloat uniform[2] = {0.0f, 0.0f};
        glGetUniformfv(shaft.id, shaft.getUniformLocation("viewport"), uniform);
        EXPECT_EQ(uniform[0], float(c.halfWidth)) << where;
        EXPECT_EQ(uniform[1], float(c.halfHeight)) << where;
    }
}

TEST_F(BurnSceneTest, LampCubeFacesAreDrawnAgainOnlyWhereSomethingMoved)
{
    SmallWarehouse warehouse;
    useWarehouse(warehouse.scene);
    BurnScene scene;
    ASSERT_TRUE(scene.init());
    auto output = outputTexture();
    renderAt(scene, 0.0f, 1.0f, output);
    EXPECT_EQ(scene.lampFacesDrawn, 6) << "first frame";
    renderAt(scene, 0.0f, 1.1f, output);
    EXPECT_EQ(scene.lampFacesDrawn, 0) << "nothing moved";

    // The box beside the lamp shows only in the +X face.
    warehouse.boxNode->localMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, 10.3f, 0.2f));
    warehouse.scene->root->updateWorldMatrix();
    renderAt(scene, 0.0f, 1.2f, output);
    EXPECT_EQ(scene.lampFacesDrawn, 1) << "the box moved";
    EXPECT_LT(scene.lampTexelsDrawn, BurnScene::lampCubeSize * BurnScene::lampCubeSize / 50) << "the box is small";
    const auto partial = readCube(scene);
    scene.lampCubeDamage.invalidate();
    renderAt(scene, 0.0f, 1.3f, output);
    EXPECT_EQ(scene.lampFacesDrawn, 6) << "after invalidate";
    const auto full = readCube(scene);
    for (int face = 0; face < 6; ++face)
        EXPECT_TRUE(partial[face] == full[face]) << "face " << face << " differs from drawing every face";

    warehouse.lampNode->localMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 9.0f, 0.0f));
    warehouse.scene->root->updateWorldMatrix();
    renderAt(scene, 0.0f, 1.4f, output);
    EXPECT_EQ(scene.lampFacesDrawn, 6) << "the lamp moved";
}

// At the midpoint of a fade between two burn sequences both sides draw the
// scene in one frame of the show.
TEST_F(BurnSceneTest, ClockAdvancesOncePerFrameOfTheShow)
{
    BurnScene scene;
    auto sequence = sequenceAt(0.5f, 8.0f);
    show->state.frameDelta = 0.25f;
    for (float showTime : {80.0f, 80.0f, 80.25f, 80.5f, 80.5f}) {
        show->state.time = showTime;
        scene.postRender(nullptr, sequence.get());
    }
    EXPECT_EQ(scene.time, 0.75f);
    scene.seek(3.0f);
    scene.postRender(nullptr, sequence.get());
    EXPECT_EQ(scene.time, 3.25f) << "the first frame after a jump advances the clock";
}

TEST_F(BurnSceneTest, MissingDataIsNamedAndSkipped)
{
    struct Case {
        const char* what;
        bool withWarehouse;
        bool withLampAndScreen;
        std::vector<const char*> named; // words the warnings must contain
    };
    const Case cases[] = {
        {"no warehouse", false, false, {"\"warehouse\"", "\"cube\""}},
        {"no lamp, no screen", true, false, {"Lamp_shafts", "Screen", "animation", "\"cube\""}},
    };
    for (const Case& c : cases) {
        show->resources.meshMap.clear();
        SmallWarehouse warehouse(c.withLampAndScreen);
        if (c.withWarehouse)
            useWarehouse(warehouse.scene);
        BurnScene scene;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(scene.init()) << c.what;
        const std::string warnings = testing::internal::GetCapturedStderr();
        for (const char* word : c.named)
            EXPECT_NE(warnings.find(word), std::string::npos) << c.what << ": " << warnings;
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), static_cast<long>(c.named.size()))
            << c.what << ": " << warnings;

        auto output = outputTexture();
        renderAt(scene, 0.0f, 7.9f, output);
        const std::vector<float> shafts = readRed(scene.shaftImage);
        if (c.withWarehouse) {
            EXPECT_EQ(*std::max_element(shafts.begin(), shafts.end()), 0.0f) << c.what << ": shafts without a lamp";
        } else {
            EXPECT_TRUE(isOpaqueBlack(scenetest::readPixels(output, viewport.width, viewport.height))) << c.what;
        }
    }
}

// Luma statistics of an RGBA frame, 0..255.
struct FrameStats {
    double mean = 0.0;
    double deviation = 0.0;
};

FrameStats statsOf(const Pixels& pixels)
{
    double sum = 0.0;
    double squares = 0.0;
    const size_t count = pixels.size() / 4;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const double luma = 0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2];
        sum += luma;
        squares += luma * luma;
    }
    FrameStats stats;
    stats.mean = sum / count;
    stats.deviation = std::sqrt(std::max(0.0, squares / count - stats.mean * stats.mean));
    return stats;
}

// Share of the pixels whose colour is `wanted`: each channel within 40 of it.
double shareOf(const Pixels& pixels, const glm::ivec3& wanted)
{
    size_t count = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        count += std::abs(pixels[i] - wanted.r) < 40 && std::abs(pixels[i + 1] - wanted.g) < 40 &&
                 std::abs(pixels[i + 2] - wanted.b) < 40;
    return static_cast<double>(count) / (pixels.size() / 4);
}

GLint minificationOf(const std::shared_ptr<nolvar::Texture>& texture)
{
    nolvar::Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    texture->unbind();
    return filter;
}

TEST_F(BurnSceneTest, WarehouseIsSetUpAsTheShowNeedsIt)
{
    loadRealWarehouse();
    BurnScene scene;
    ASSERT_TRUE(scene.init());

    int textured = 0;
    for (const auto& actor : scene.warehouseScene->meshActors) {
        const auto& material = actor->mesh->material;
        if (!material || (material->name != "Floor" && material->name != "Wall" && material->name != "Rust"))
            continue;
        ++textured;
        ASSERT_TRUE(material->textures.contains("diffuseSampler")) << material->name;
        ASSERT_TRUE(material->textures.contains("normalSampler")) << material->name;
        EXPECT_EQ(minificationOf(material->textures["diffuseSampler"]), GL_LINEAR_MIPMAP_LINEAR) << material->name;
        EXPECT_EQ(minificationOf(material->textures["normalSampler"]), GL_LINEAR_MIPMAP_LINEAR) << material->name;
    }
    EXPECT_GT(textured, 3);

    ASSERT_EQ(scene.warehouseScene->cameras.size(), 1u);
    const nolvar::Camera& camera = *scene.warehouseScene->cameras.front()->camera;
    EXPECT_EQ(camera.fov, 60.0f);
    EXPECT_EQ(camera.zFar, 100.0f);
    EXPECT_EQ(camera.viewport, (std::array<std::int32_t, 4>{0, 0, viewport.width, viewport.height}));

    ASSERT_TRUE(scene.shaftLight);
    EXPECT_FALSE(scene.shaftLight->light->enabled) << "an unshadowed lamp outside lights the hall through its walls";
    int shadowed = 0;
    for (const auto& actor : scene.warehouseScene->lights) {
        if (!actor->light->castShadows)
            continue;
        ++shadowed;
        EXPECT_EQ(actor->light->shadowMapSize, 2048) << actor->node->name;
        EXPECT_EQ(actor->light->polygonOffsetFactor, 2.0f) << actor->node->name;
        EXPECT_EQ(actor->light->polygonOffsetUnits, 2.0f) << actor->node->name;
    }
    EXPECT_GT(shadowed, 0);
    EXPECT_FALSE(scene.screenMaterials.empty());
    ASSERT_TRUE(scene.signalPicture);
    EXPECT_EQ(minificationOf(scene.signalPicture), GL_LINEAR_MIPMAP_LINEAR);
}

TEST_F(BurnSceneTest, DollyAndTruckTracksMoveTheCameraOffItsPathOncePerFrame)
{
    loadRealWarehouse();
    BurnScene scene;
    ASSERT_TRUE(scene.init());
    auto sequence = sequenceAt(1.0f, 8.0f);
    scene.time = 17.0f;
    BurnScene::Frame onPath;
    ASSERT_TRUE(scene.prepareFrame(*sequence, onPath));

    setTrack("burn.dolly", 2.0f);
    setTrack("burn.truck", -1.5f);
    BurnScene::Frame moved;
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(scene.prepareFrame(*sequence, moved));
        const glm::vec3 right(onPath.cameraWorld[0]);
        const glm::vec3 back(onPath.cameraWorld[2]);
        const glm::vec3 expected = onPath.cameraPosition + 2.0f * back - 1.5f * right;
        EXPECT_LT(glm::length(moved.cameraPosition - expected), 1e-3f) << "frame " << frame;
        EXPECT_LT(glm::length(glm::vec3(moved.cameraWorld[2]) - back), 1e-5f) << "the camera turned";
    }
}

TEST_F(BurnSceneTest, WarehouseFramesArePicturesWithShafts)
{
    loadRealWarehouse();
    BurnScene scene;
    ASSERT_TRUE(scene.init());
    auto output = outputTexture();
    std::vector<Pixels> frames;
    for (float time : {1.0f, 9.0f, 13.0f, 19.0f}) {
        renderAt(scene, time, std::fmod(time, 8.0f), output);
        frames.push_back(scenetest::readPixels(output, viewport.width, viewport.height));
        const FrameStats stats = statsOf(frames.back());
        EXPECT_GT(stats.mean, 15.0) << "at " << time << " s";
        EXPECT_GT(stats.deviation, 15.0) << "at " << time << " s";
        const std::vector<float> shafts = readRed(scene.shaftImage);
        EXPECT_GT(*std::max_element(shafts.begin(), shafts.end()), 0.1f) << "no shafts at " << time << " s";
        for (size_t earlier = 0; earlier + 1 < frames.size(); ++earlier)
            EXPECT_NE(frames[earlier], frames.back()) << "the camera stands still at " << time << " s";
    }

    // The turning fan and the swinging pendant show in few of the lamp's
    // faces; drawing only those leaves the cube as drawing all six would.
    renderAt(scene, 19.1f, 3.1f, output);
    EXPECT_LT(scene.lampFacesDrawn, 6);
    EXPECT_GT(scene.lampFacesDrawn, 0) << "the fan turned";
    EXPECT_LT(scene.lampTexelsDrawn, BurnScene::lampCubeSize * BurnScene::lampCubeSize / 4)
        << "fan and pendant take a small part of a face";
    const auto partial = readCube(scene);
    const Pixels kept = scenetest::readPixels(output, viewport.width, viewport.height);
    scene.lampCubeDamage.invalidate();
    // The spot lights' shadow maps, kept or drawn as the fan and the
    // pendant moved, give the frame that maps drawn anew give.
    for (const auto& light : scene.warehouseScene->lights)
        light->light->shadowMapInputs.drawn = false;
    renderAt(scene, 19.1f, 3.1f, output);
    EXPECT_EQ(scene.shadowMapsDrawn, 2) << "both spot lights";
    const auto full = readCube(scene);
    for (int face = 0; face < 6; ++face)
        EXPECT_TRUE(partial[face] == full[face]) << "face " << face << " differs from drawing every face";
    EXPECT_TRUE(kept == scenetest::readPixels(output, viewport.width, viewport.height))
        << "the frame differs from the one with every shadow map drawn anew";
}

TEST_F(BurnSceneTest, ScreenShowsTheSignalThenTheIncomingPictureDuringTheWarehouseTransition)
{
    loadRealWarehouse();
    BurnScene scene;
    ASSERT_TRUE(scene.init());
    WarehouseTransition transition;
    ASSERT_TRUE(transition.init());
    transition.configure({"warehouse", "transitionBlend", 8.0f, 0.5f, 1.0f, nullptr}, nullptr);
    auto incoming = std::make_shared<nolvar::FrameBuffer>();
    incoming->bind(GL_FRAMEBUFFER);
    incoming->attachTexture(GL_COLOR_ATTACHMENT0, Transition::getToTexture());
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    incoming->unbind(GL_FRAMEBUFFER);

    // Scene time 22 s: burn3 ends square on the screen.
    auto output = outputTexture();
    renderAt(scene, 22.0f, 6.0f, output, &transition);
    const Pixels during = scenetest::readPixels(output, viewport.width, viewport.height);
    EXPECT_GT(shareOf(during, {0, 190, 0}), 0.15) << "the screen does not show the incoming picture";
    EXPECT_EQ(scene.screenMaterials.front()->ambient, glm::vec3(0.75f));

    renderAt(scene, 22.0f, 3.0f, output, &transition);
    const Pixels before = scenetest::readPixels(output, viewport.width, viewport.height);
    EXPECT_LT(shareOf(before, {0, 190, 0}), 0.001) << "the incoming picture shows before the transition";
    EXPECT_LT(shareOf(before, {255, 255, 255}), 0.01) << "the screen is a clipped white";

    // The signal picture, swapped for a blue one, fills the screen.
    auto blue = nolvar::createRenderTexture(16, 9, {.internalFormat = GL_RGBA8});
    incoming->bind(GL_FRAMEBUFFER);
    incoming->attachTexture(GL_COLOR_ATTACHMENT0, blue);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    incoming->unbind(GL_FRAMEBUFFER);
    scene.signalPicture = blue;
    renderAt(scene, 22.0f, 3.0f, output, &transition);
    const Pixels signal = scenetest::readPixels(output, viewport.width, viewport.height);
    EXPECT_GT(shareOf(signal, {0, 0, 230}), 0.15) << "the screen does not show the signal picture";
}

} // namespace
