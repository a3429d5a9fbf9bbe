// The forward renderer on a real context: shadows falling where geometry
// puts them, shadow maps kept while nothing they show changed, the unlit
// path, draw counts of the passes, permutation keys and the effect cache,
// and a transparent material followed by an opaque one in one light pass.
#include "engine/gpu/Material.h"
#include "engine/gpu/Program.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Effect.h"
#include "engine/scene/ForwardRenderer.h"
#include "engine/scene/Light.h"
#include "engine/scene/Scene.h"
#include "tests/engine/scene/ProgramFromSource.h"
#include "tests/engine/scene/RendererScenes.h"
#include "tests/support/GlTest.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace nolvar;
using scenetest::RenderTarget;

constexpr int width = 160;  // pixels
constexpr int height = 120; // pixels

std::shared_ptr<TransformNode> addNode(Scene& scene, const std::string& name, const glm::mat4& world)
{
    auto node = std::make_shared<TransformNode>(name);
    node->localMatrix = world;
    scene.root->addChild(node);
    return node;
}

std::shared_ptr<Material> makeMaterial(const glm::vec3& diffuse, float opacity = 1.0f)
{
    auto material = std::make_shared<Material>("test");
    material->diffuse = diffuse;
    material->specular = glm::vec3(0.0f);
    material->opacity = opacity;
    return material;
}

// A 1 x 1 RGBA8 texture of one texel.
std::shared_ptr<Texture> makeTexel(const std::array<GLubyte, 4>& rgba)
{
    auto texture = std::make_shared<Texture>(GL_TEXTURE_2D);
    Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    texture->unbind();
    return texture;
}

class ForwardRendererGl : public GlTest {
protected:
    ForwardRenderer renderer{"data/shaders"};
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    std::unique_ptr<RenderTarget> target; // made once the context is current
    std::shared_ptr<Camera> camera;

    void SetUp() override
    {
        GlTest::SetUp();
        target = std::make_unique<RenderTarget>(width, height);
    }

    void render()
    {
        scene->root->updateWorldMatrix();
        renderer.scene = scene;
        target->clear();
        renderer.render(camera, target->frameBuffer);
    }

    std::shared_ptr<LightActor> addLight(const std::shared_ptr<Light>& light, const glm::mat4& world)
    {
        auto actor = std::make_shared<LightActor>(addNode(*scene, "light", world), light);
        scene->lights.push_back(actor);
        return actor;
    }

    // The target's pixel where the world point `p` lands.
    glm::ivec2 pixelOf(const glm::vec3& p) const
    {
        const glm::vec4 clip = camera->projMatrix * camera->viewMatrix * glm::vec4(p, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return {static_cast<int>((ndc.x * 0.5f + 0.5f) * width), static_cast<int>((ndc.y * 0.5f + 0.5f) * height)};
    }

    // Byte offset of that pixel in readImage(); -1 off the target.
    int pixelOffset(const glm::vec3& p) const
    {
        const glm::ivec2 pixel = pixelOf(p);
        if (pixel.x < 0 || pixel.y < 0 || pixel.x >= width || pixel.y >= height)
            return -1;
        return (pixel.y * width + pixel.x) * 4;
    }

    void readPixels(int x, int y, int columns, int rows, GLubyte* destination)
    {
        target->frameBuffer->bind();
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(x, y, columns, rows, GL_RGBA, GL_UNSIGNED_BYTE, destination);
        target->frameBuffer->unbind();
    }

    // The whole target, RGBA8 rows from the bottom.
    std::vector<GLubyte> readImage()
    {
        std::vector<GLubyte> image(static_cast<std::size_t>(width * height * 4));
        readPixels(0, 0, width, height, image.data());
        return image;
    }

    // The target's colour where the world point `p` lands, 0..1 per channel.
    glm::vec4 colorAt(const glm::vec3& p)
    {
        const glm::ivec2 pixel = pixelOf(p);
        std::array<GLubyte, 4> rgba{};
        readPixels(pixel.x, pixel.y, 1, 1, rgba.data());
        return glm::vec4(rgba[0], rgba[1], rgba[2], rgba[3]) / 255.0f;
    }
};

// A floor, a box floating above it and a spot light up and to the side: the
// box's shadow falls on the floor away from the light. Seen from the front
// and above, so the shadow is not hidden behind the box.
class ShadowScene : public ForwardRendererGl {
protected:
    const glm::vec3 lightPosition{4.0f, 8.0f, 0.0f};
    std::shared_ptr<SpotLight> spot = std::make_shared<SpotLight>();
    std::shared_ptr<LightActor> spotActor;
    std::shared_ptr<MeshActor> floor;
    std::shared_ptr<MeshActor> box;

    void SetUp() override
    {
        ForwardRendererGl::SetUp();
        floor = scene->addMeshActor(scenetest::makeFloorMesh(10.0f), nullptr,
                                    addNode(*scene, "floor", glm::mat4(1.0f)));
        floor->mesh->setMaterial(makeMaterial(glm::vec3(0.8f)));
        box = scene->addMeshActor(scenetest::makeBoxMesh(glm::vec3(0.5f)), nullptr,
                                  addNode(*scene, "box", glm::translate(glm::mat4(1.0f), {0.0f, 1.0f, 0.0f})));
        box->mesh->setMaterial(makeMaterial(glm::vec3(0.8f, 0.2f, 0.2f)));
        spot->castShadows = true;
        spot->decay = 30.0f;
        spot->setInnerAngle(30.0f);
        spot->setOuterAngle(40.0f);
        spotActor = addLight(spot, scenetest::aimedLight(lightPosition, glm::vec3(-1.0f, 0.0f, 0.0f) - lightPosition));
        camera = scenetest::makeCamera({-1.0f, 6.0f, 9.0f}, {-1.5f, 0.0f, 0.0f}, width, height);
    }
};

TEST_F(ShadowScene, BoxShadowFallsOnTheFloorWhereTheGeometryPutsIt)
{
    render();
    EXPECT_NO_GL_ERROR();

    // The box projected from the light onto the floor covers x from -1.54
    // to 0.27 along z = 0; rays from these points to the light pass through
    // the box.
    for (const glm::vec3 shadowed : {glm::vec3(-1.2f, 0, 0), glm::vec3(-1.35f, 0, 0), glm::vec3(-1.0f, 0, 0.3f)})
        EXPECT_LT(colorAt(shadowed).r, 0.03f) << "in the shadow at x " << shadowed.x << ", z " << shadowed.z;
    // Beyond the shadow's far edge, on both sides of it and across the
    // floor: lit, without acne.
    for (const glm::vec3 lit : {glm::vec3(-1.75f, 0, 0), glm::vec3(-2.5f, 0, 0), glm::vec3(-3.0f, 0, 1.0f),
                                glm::vec3(-1.2f, 0, 1.2f), glm::vec3(-1.2f, 0, -1.2f), glm::vec3(1.5f, 0, 1.5f)})
        EXPECT_GT(colorAt(lit).r, 0.2f) << "lit at x " << lit.x << ", z " << lit.z;
}

// The box set down on the floor: its shadow starts right at its base on the
// side away from the light, with no lit gap between them.
TEST_F(ShadowScene, ShadowTouchesTheBoxThatCastsIt)
{
    box->node->localMatrix = glm::translate(glm::mat4(1.0f), {0.0f, 0.5f, 0.0f});
    render();
    EXPECT_LT(colorAt({-0.62f, 0.0f, 0.2f}).r, 0.03f) << "0.12 beside the base";
    EXPECT_LT(colorAt({-0.9f, 0.0f, 0.0f}).r, 0.03f);
    EXPECT_GT(colorAt({-1.4f, 0.0f, 0.0f}).r, 0.2f) << "beyond the shadow's end at x -1.14";
}

// A light pointing straight down, along the usual look-at up vector, still
// gets a sound shadow view: the box moved aside casts its shadow outwards.
TEST_F(ShadowScene, LightStraightDownStillCastsShadows)
{
    spotActor->node->localMatrix = glm::translate(glm::mat4(1.0f), {0.0f, 8.0f, 0.0f});
    box->node->localMatrix = glm::translate(glm::mat4(1.0f), {2.0f, 1.0f, 0.0f});
    render();
    EXPECT_NO_GL_ERROR();
    // The box projected from (0, 8, 0) covers x 1.6 to 3.08 along z = 0.
    EXPECT_LT(colorAt({2.85f, 0.0f, 0.0f}).r, 0.03f);
    for (const glm::vec3 lit : {glm::vec3(3.4f, 0, 0), glm::vec3(-2.0f, 0, 0), glm::vec3(2.85f, 0, 1.2f)})
        EXPECT_GT(colorAt(lit).r, 0.2f) << "lit at x " << lit.x << ", z " << lit.z;
}

// Across the lit floor away from the box's shadow, the shadow map must not
// take away any light: the frame with shadows matches the one without to
// within the 8-bit rounding, where acne would leave darker speckles or rings.
TEST_F(ShadowScene, LitFloorMatchesTheUnshadowedFloorWithoutAcne)
{
    render();
    const std::vector<GLubyte> shadowed = readImage();
    spot->castShadows = false;
    render();
    const std::vector<GLubyte> unshadowed = readImage();

    int compared = 0;
    for (float x = -7.0f; x <= 7.0f; x += 0.25f) {
        for (float z = -5.0f; z <= 5.0f; z += 0.25f) {
            if (x > -2.0f && x < 1.0f && z > -1.2f && z < 1.2f)
                continue; // the box and its shadow
            const int offset = pixelOffset({x, 0.0f, z});
            if (offset < 0 || unshadowed[offset] < 8)
                continue; // off screen or outside the light
            EXPECT_NEAR(shadowed[offset], unshadowed[offset], 1) << "x " << x << ", z " << z;
            ++compared;
        }
    }
    EXPECT_GT(compared, 500);
}

TEST_F(ShadowScene, WithoutShadowsTheFloorIsLitWhereTheShadowWas)
{
    spot->castShadows = false;
    render();
    EXPECT_GT(colorAt({-1.2f, 0.0f, 0.0f}).r, 0.2f);
}

// A cookie is projected through the light's own frustum even when the light
// casts no shadows: a white cookie leaves the whole cone lit.
TEST_F(ShadowScene, CookieWithoutShadowsIsProjectedFromTheLight)
{
    spot->castShadows = false;
    spot->cookie = makeTexel({255, 255, 255, 255});
    render();
    EXPECT_NO_GL_ERROR();
    for (const glm::vec3 lit : {glm::vec3(-3.0f, 0, 1.0f), glm::vec3(1.5f, 0, 1.5f), glm::vec3(-1.2f, 0, 0)})
        EXPECT_GT(colorAt(lit).r, 0.2f) << "lit at x " << lit.x << ", z " << lit.z;
}

TEST_F(ShadowScene, DrawCountCoversDepthAmbientShadowAndLightPasses)
{
    auto ornament = scene->addMeshActor(scenetest::makeBoxMesh(glm::vec3(0.2f)), nullptr,
                                        addNode(*scene, "ornament", glm::translate(glm::mat4(1.0f), {-2, 0.2f, 1})));
    ornament->castShadows = false;
    render();
    EXPECT_NO_GL_ERROR();
    EXPECT_EQ(renderer.meshActorCount, 3);
    EXPECT_EQ(renderer.visibleCount, 3);
    // depth 3 + ambient 3 + shadow 2 (casters only) + light 3
    EXPECT_EQ(renderer.drawCount, 11);
}

TEST_F(ShadowScene, DisabledLightsGiveOneUnlitPass)
{
    spot->enabled = false;
    render();
    EXPECT_NO_GL_ERROR();
    EXPECT_EQ(renderer.drawCount, 2);
    // Unlit: the material's diffuse colour as it is.
    const glm::vec4 boxFront = colorAt({0.0f, 1.0f, 0.5f});
    EXPECT_NEAR(boxFront.r, 0.8f, 0.01f);
    EXPECT_NEAR(boxFront.g, 0.2f, 0.01f);
    EXPECT_NEAR(colorAt({-2.5f, 0.0f, 0.0f}).g, 0.8f, 0.01f);
}

TEST_F(ShadowScene, SecondRenderKeepsTheSetUpAndItsEffects)
{
    render();
    const auto depthEffect = renderer.depthEffect;
    const auto cacheSize = renderer.effectCache.size();
    render();
    EXPECT_EQ(renderer.depthEffect, depthEffect);
    EXPECT_EQ(renderer.effectCache.size(), cacheSize);
    // depth 2 + ambient 2 + light 2: nothing moved, so the shadow map is kept
    EXPECT_EQ(renderer.drawCount, 6);
    EXPECT_EQ(renderer.shadowMapsDrawn, 0);
}

// The shadow map is drawn again exactly when its drawing would change, and
// every frame, whether it kept the map or not, is the frame that a map drawn
// anew gives: no shadow stays behind where a caster was.
TEST_F(ShadowScene, ShadowMapIsDrawnAgainOnlyWhenACasterInTheLightsViewOrTheLightChanged)
{
    // Starts above the light, behind it, out of its view.
    auto outsider = scene->addMeshActor(scenetest::makeBoxMesh(glm::vec3(0.5f)), nullptr,
                                        addNode(*scene, "outsider", glm::translate(glm::mat4(1.0f), {4, 12, 0})));
    auto moveTo = [](const std::shared_ptr<MeshActor>& actor, const glm::vec3& position) {
        actor->node->localMatrix = glm::translate(glm::mat4(1.0f), position);
    };
    auto uploadBoxAgain = [&] {
        const std::shared_ptr<Buffer> positions = box->mesh->getPositionBuffer();
        const std::vector<std::byte> same(positions->data.get(), positions->data.get() + positions->size);
        positions->bind();
        positions->setData(same.data(), positions->size);
        positions->unbind();
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        int mapsDrawn;
    };
    const Step steps[] = {
        {"first frame", [] {}, 1},
        {"nothing moved", [] {}, 0},
        {"a caster moved behind the light", [&] { moveTo(outsider, {4, 12, 2}); }, 0},
        {"a caster moved in the light's view", [&] { moveTo(box, {0, 1, 1.5f}); }, 1},
        {"a caster came into the light's view", [&] { moveTo(outsider, {-3, 0.5f, -2}); }, 1},
        {"a caster left the light's view", [&] { moveTo(outsider, {4, 12, 0}); }, 1},
        {"the light turned",
         [&] { spotActor->node->localMatrix = scenetest::aimedLight(lightPosition, glm::vec3(-1, 0, 1) - lightPosition); },
         1},
        {"a caster's vertices were uploaded again", uploadBoxAgain, 1},
        {"the box stopped casting shadows", [&] { box->castShadows = false; }, 1},
    };
    for (const Step& step : steps) {
        step.change();
        render();
        EXPECT_EQ(renderer.shadowMapsDrawn, step.mapsDrawn) << step.name;
        const std::vector<GLubyte> frame = readImage();
        spot->shadowMapInputs.drawn = false;
        render();
        ASSERT_EQ(renderer.shadowMapsDrawn, 1) << step.name;
        EXPECT_TRUE(frame == readImage()) << step.name << ": differs from the frame with the map drawn anew";
    }
    EXPECT_NO_GL_ERROR();
}

// Two quads side by side facing the camera and a directional light shining
// straight at them; the first material is half transparent.
TEST_F(ForwardRendererGl, TransparentThenOpaqueMaterialInOneLightPass)
{
    auto translucent = makeMaterial(glm::vec3(0.5f), 0.5f);
    auto opaque = makeMaterial(glm::vec3(0.5f));
    for (const auto& material : {translucent, opaque})
        material->ambient = glm::vec3(0.2f);
    auto left = scenetest::makeQuadMesh(1.0f);
    left->setMaterial(translucent);
    auto right = scenetest::makeQuadMesh(1.0f);
    right->setMaterial(opaque);
    scene->addMeshActor(left, nullptr, addNode(*scene, "left", glm::translate(glm::mat4(1.0f), {-1.2f, 0, 0})));
    scene->addMeshActor(right, nullptr, addNode(*scene, "right", glm::translate(glm::mat4(1.0f), {1.2f, 0, 0})));
    addLight(std::make_shared<DirectionalLight>(), scenetest::aimedLight({0, 0, 5}, {0, 0, -1}));
    camera = scenetest::makeCamera({0.0f, 0.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, width, height);

    render();
    EXPECT_NO_GL_ERROR();

    // The ambient pass lays down 0.2; the light adds diffuse 0.5. Alpha
    // blending at opacity 0.5 gives 0.5 · 0.5 + 0.5 · 0.2; the opaque quad
    // after it is added again: 0.2 + 0.5.
    EXPECT_NEAR(colorAt({-1.2f, 0.0f, 0.0f}).r, 0.35f, 0.015f);
    EXPECT_NEAR(colorAt({1.2f, 0.0f, 0.0f}).r, 0.7f, 0.015f);
}

// How far each kind of light reaches across a floor lit from 4 units above
// its centre: where it must add light, and where it must add none.
struct ReachCase {
    const char* name;
    std::shared_ptr<Light> (*make)();
    std::vector<float> litX;  // floor points (x, 0, 0) that receive light
    std::vector<float> darkX; // floor points (x, 0, 0) that receive none
};

class LightReach : public ForwardRendererGl, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(LightReach, LightsWhatItReachesOnly)
{
    const ReachCase& c = GetParam();
    auto floor = scene->addMeshActor(scenetest::makeFloorMesh(20.0f), nullptr, addNode(*scene, "floor", glm::mat4(1.0f)));
    floor->mesh->setMaterial(makeMaterial(glm::vec3(1.0f)));
    addLight(c.make(), scenetest::aimedLight({0.0f, 4.0f, 0.0f}, {0.0f, -1.0f, 0.0f}));
    camera = scenetest::makeCamera({0.0f, 14.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, width, height);
    render();
    EXPECT_NO_GL_ERROR();
    for (float x : c.litX)
        EXPECT_GT(colorAt({x, 0.0f, 0.0f}).r, 0.1f) << "x " << x;
    for (float x : c.darkX)
        EXPECT_EQ(colorAt({x, 0.0f, 0.0f}).r, 0.0f) << "x " << x;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LightReach,
    ::testing::Values(
        // Everything faces a directional light alike.
        ReachCase{"Directional", [] { return std::shared_ptr<Light>(std::make_shared<DirectionalLight>()); },
                  {-7.0f, 0.0f, 7.0f}, {}},
        // Point and spot lights reach no further than `decay` (8 units here:
        // x 6.93 lies at 8 from the light).
        ReachCase{"PointWithinDecay",
                  [] {
                      auto point = std::make_shared<PointLight>();
                      point->decay = 8.0f;
                      return std::shared_ptr<Light>(point);
                  },
                  {0.0f, -3.0f, 3.0f},
                  {-7.3f, 7.3f, 9.0f}},
        // A spot cone of 20 degrees full and 30 degrees outer half-angle:
        // tan 30 degrees · 4 = 2.31 units.
        ReachCase{"SpotWithinCone",
                  [] {
                      auto spot = std::make_shared<SpotLight>();
                      spot->setInnerAngle(20.0f);
                      spot->setOuterAngle(30.0f);
                      return std::shared_ptr<Light>(spot);
                  },
                  {0.0f, -1.3f, 1.3f},
                  {-2.6f, 2.6f, 5.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both sides of a surface light alike, and a surface whose triangles wind
// clockwise around the normals they carry (generated meshes do this: the
// growing tubes give one side such triangles) is lit on the side its normals
// point to, with a point light at the camera.
TEST_F(ForwardRendererGl, NormalsFacingTheViewerAreLitWhateverTheWinding)
{
    struct Case {
        const char* name;
        bool clockwise;   // triangles wind clockwise seen from +Z, where the normals point
        float cameraZ;    // the camera and the light on +Z (front) or -Z (back)
    };
    const Case cases[] = {{"front", false, 6.0f}, {"back", false, -6.0f}, {"clockwise front", true, 6.0f}};
    for (const Case& c : cases) {
        scene = std::make_shared<Scene>();
        scenetest::MeshBuilder builder;
        builder.addFace(glm::vec3(0.0f), glm::vec3(2, 0, 0), glm::vec3(0, 2, 0)); // normals +Z
        if (c.clockwise)
            for (std::size_t i = 0; i < builder.indices.size(); i += 3)
                std::swap(builder.indices[i + 1], builder.indices[i + 2]);
        auto quad = scene->addMeshActor(builder.build(), nullptr, addNode(*scene, "quad", glm::mat4(1.0f)));
        quad->mesh->setMaterial(makeMaterial(glm::vec3(1.0f)));
        addLight(std::make_shared<PointLight>(), glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, c.cameraZ}));
        camera = scenetest::makeCamera({0.0f, 0.0f, c.cameraZ}, {0.0f, 0.0f, 0.0f}, width, height);
        render();
        EXPECT_NO_GL_ERROR();
        EXPECT_GT(colorAt({0.3f, 0.2f, 0.0f}).r, 0.5f) << c.name;
    }
}

// A quad facing the camera, with tangent +X, lit by a directional light
// coming from 45 degrees to the right. A normal map whose one texel leans
// the normal 45 degrees towards the tangent turns the quad fully into the
// light: cos 0 instead of cos 45 degrees. Leaning towards the bitangent
// instead (a mixed-up tangent frame) would give cos 60 degrees.
TEST_F(ForwardRendererGl, NormalMapTurnsTheSurfaceInTangentSpace)
{
    auto quad = scenetest::makeQuadMesh(1.5f);
    const std::array<float, 16> tangents = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    quad->setTangents(makeVertexBuffer(tangents.data(), sizeof(tangents), GL_STATIC_DRAW), 0, 0);
    const std::array<float, 8> texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
    quad->setTexCoords(makeVertexBuffer(texCoords.data(), sizeof(texCoords), GL_STATIC_DRAW), 0, 0, 0);
    quad->setMaterial(makeMaterial(glm::vec3(0.5f)));
    scene->addMeshActor(quad, nullptr, addNode(*scene, "quad", glm::mat4(1.0f)));
    addLight(std::make_shared<DirectionalLight>(), scenetest::aimedLight({3, 0, 3}, {-1, 0, -1}));
    camera = scenetest::makeCamera({0.0f, 0.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, width, height);

    render();
    const float flat = colorAt({0.0f, 0.0f, 0.0f}).r;
    quad->material->textures["normalSampler"] = makeTexel({218, 128, 218, 255});
    render();
    const float mapped = colorAt({0.0f, 0.0f, 0.0f}).r;
    EXPECT_NO_GL_ERROR();

    EXPECT_NEAR(flat, 0.5f * 0.7071f, 0.01f);
    EXPECT_NEAR(mapped, 0.5f, 0.015f);
}

// A scene effect that paints a constant colour.
std::shared_ptr<Effect> makeFlatEffect(const char* color)
{
    const std::string fragment = std::string("#version 330 core\nout vec4 fragColor;\nvoid main() { fragColor = ") +
                                 color + "; }\n";
    auto effect = std::make_shared<Effect>(scenetest::programFromSource(R"(#version 330 core
layout(location = 0) in vec4 position;
uniform mat4 worldViewProjMatrix;
void main() { gl_Position = worldViewProjMatrix * position; }
)",
                                                                        fragment.c_str()));
    effect->state.depthTest = true;
    return effect;
}

// A blended effect listed first is drawn after the opaque one: a half red
// quad in front of a green one shows both colours where they overlap.
TEST_F(ForwardRendererGl, BlendedEffectsAreDrawnLast)
{
    auto glass = makeFlatEffect("vec4(1.0, 0.0, 0.0, 0.5)");
    ASSERT_NE(glass->program, nullptr);
    glass->state.blend = true;
    glass->state.blendSrcRGB = glass->state.blendSrcAlpha = GL_SRC_ALPHA;
    glass->state.blendDstRGB = glass->state.blendDstAlpha = GL_ONE_MINUS_SRC_ALPHA;
    auto wall = makeFlatEffect("vec4(0.0, 1.0, 0.0, 1.0)");
    ASSERT_NE(wall->program, nullptr);
    scene->addMeshActor(scenetest::makeQuadMesh(0.5f), glass,
                        addNode(*scene, "glass", glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, 1.0f})));
    scene->addMeshActor(scenetest::makeQuadMesh(1.5f), wall, addNode(*scene, "wall", glm::mat4(1.0f)));
    camera = scenetest::makeCamera({0.0f, 0.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, width, height);

    render();
    EXPECT_NO_GL_ERROR();

    const glm::vec4 overlap = colorAt({0.0f, 0.0f, 1.0f});
    EXPECT_NEAR(overlap.r, 0.5f, 0.01f);
    EXPECT_NEAR(overlap.g, 0.5f, 0.01f);
    EXPECT_NEAR(colorAt({1.2f, 0.0f, 0.0f}).g, 1.0f, 0.01f);
}

// Without a viewport the renderer cannot set itself up: it draws nothing,
// says so once, and starts as soon as the camera has one.
TEST_F(ForwardRendererGl, CameraWithoutViewportDrawsNothingUntilItHasOne)
{
    scene->addMeshActor(scenetest::makeQuadMesh(1.0f), nullptr, addNode(*scene, "quad", glm::mat4(1.0f)));
    camera = scenetest::makeCamera({0.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 0.0f}, width, height);
    camera->viewport = {-1, -1, -1, -1};
    ::testing::internal::CaptureStderr();
    render();
    render();
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(renderer.drawCount, 0);
    EXPECT_EQ(colorAt({0.0f, 0.0f, 0.0f}), glm::vec4(0.0f));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;

    camera->viewport = {0, 0, width, height};
    render();
    EXPECT_EQ(renderer.drawCount, 1);
    EXPECT_NEAR(colorAt({0.0f, 0.0f, 0.0f}).r, 1.0f, 0.01f) << "unlit, no material: white";
    EXPECT_NO_GL_ERROR();
}

struct KeyCase {
    const char* name;
    std::vector<const char*> samplers; // material textures
    int lightType;                     // -1: no light
    bool castShadows;
    bool cookie;
    std::uint32_t expected;
};

std::shared_ptr<Light> makeLight(int type)
{
    switch (type) {
    case Light::Directional:
        return std::make_shared<DirectionalLight>();
    case Light::Point:
        return std::make_shared<PointLight>();
    default:
        return std::make_shared<SpotLight>();
    }
}

class PermutationKey : public ForwardRendererGl, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PermutationKey, FollowsMaterialAndLight)
{
    const KeyCase& c = GetParam();
    Mesh mesh;
    if (!c.samplers.empty()) {
        mesh.material = std::make_shared<Material>("keyed");
        for (const char* sampler : c.samplers)
            mesh.material->textures[sampler] = std::make_shared<Texture>(GL_TEXTURE_2D);
    }
    std::shared_ptr<Light> light;
    if (c.lightType >= 0) {
        light = makeLight(c.lightType);
        light->castShadows = c.castShadows;
        if (c.cookie)
            light->cookie = std::make_shared<Texture>(GL_TEXTURE_2D);
    }
    EXPECT_EQ(renderer.permutationKey(mesh, light.get()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PermutationKey,
    ::testing::Values(
        KeyCase{"NoMaterialNoLight", {}, -1, false, false, 0u},
        KeyCase{"UnlitKeepsOnlyTheDiffuseMap", {"diffuseSampler", "specularSampler", "normalSampler"}, -1, false,
                false, 0x1u},
        KeyCase{"DirectionalAllMaps", {"diffuseSampler", "specularSampler", "normalSampler"}, Light::Directional,
                false, false, 0x27u},
        KeyCase{"SpotWithShadowAndDiffuse", {"diffuseSampler"}, Light::Spot, true, false, 0x89u},
        KeyCase{"SpotWithCookieOnly", {}, Light::Spot, false, true, 0x90u},
        KeyCase{"PointNeverShadowed", {"normalSampler"}, Light::Point, true, false, 0x44u},
        KeyCase{"DirectionalShadowAndCookie", {}, Light::Directional, true, true, 0x38u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ForwardRendererGl, OutputOptionsAddTheirBits)
{
    Mesh mesh;
    renderer.outputFragmentNormal = true;
    EXPECT_EQ(renderer.permutationKey(mesh, nullptr), 0x100u);
    renderer.outputFragmentDepth = true;
    EXPECT_EQ(renderer.permutationKey(mesh, nullptr), 0x300u);
}

TEST_F(ForwardRendererGl, MeshesWithOnlyDiffuseMapsShareOneEffectPerLightType)
{
    auto withDiffuse = [] {
        auto mesh = std::make_shared<Mesh>();
        mesh->material = std::make_shared<Material>("painted");
        mesh->material->textures["diffuseSampler"] = std::make_shared<Texture>(GL_TEXTURE_2D);
        return mesh;
    };
    const auto first = withDiffuse();
    const auto second = withDiffuse();
    SpotLight spotA;
    SpotLight spotB;
    DirectionalLight sun;

    const auto effect = renderer.lightingEffect(*first, &spotA);
    EXPECT_EQ(renderer.lightingEffect(*second, &spotA), effect);
    EXPECT_EQ(renderer.lightingEffect(*second, &spotB), effect) << "a second light of the same type";
    EXPECT_NE(renderer.lightingEffect(*first, &sun), effect);
    EXPECT_EQ(renderer.effectCache.size(), 2u);
    EXPECT_TRUE(effect->state.depthTest);
    EXPECT_NO_GL_ERROR();
}

// Every combination the renderer can ask for compiles and links: each light
// kind with any of the map, shadow and cookie bits, the unlit variants, and
// the two output options on the richest key.
TEST_F(ForwardRendererGl, EveryPermutationLinks)
{
    std::vector<std::uint32_t> keys = {0x0u, 0x1u, 0x301u, 0x39Fu, 0x33Fu};
    for (std::uint32_t lightBit : {0x20u, 0x40u, 0x80u})
        for (std::uint32_t maps = 0; maps < 32; ++maps)
            keys.push_back(lightBit | maps);
    for (std::uint32_t key : keys) {
        const auto effect = renderer.buildPermutation(key);
        EXPECT_TRUE(effect->program->linked) << "key 0x" << std::hex << key;
    }
    EXPECT_NO_GL_ERROR();
}

TEST_F(ForwardRendererGl, DepthAndAmbientProgramsLink)
{
    scene->addMeshActor(scenetest::makeQuadMesh(1.0f), nullptr, addNode(*scene, "quad", glm::mat4(1.0f)));
    camera = scenetest::makeCamera({0.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 0.0f}, width, height);
    render();
    ASSERT_NE(renderer.depthEffect, nullptr);
    EXPECT_TRUE(renderer.depthEffect->program->linked);
    EXPECT_TRUE(renderer.ambientEffect->program->linked);
    EXPECT_NO_GL_ERROR();
}

} // namespace
