// Wall time of the burn scene's frame and of each of its phases (lamp cube,
// camera distances, lit picture, shafts, composite), each phase closed by
// glFinish so its work is not counted in the next. The scene runs on the
// real warehouse, stepping its clock by 1/30 s a frame through the 24 s of
// the burn sequences, at 640x360 and 1280x720:
//   - Show: the lamp cube draws only what moved (as in the show);
//   - FullCube: all six lamp faces are drawn every frame.
// The iteration time is the sum of the phases; the counters give each
// phase's mean in milliseconds, the lamp faces drawn per frame, the
// millions of texels drawn in them and the spot lights' shadow maps drawn
// per frame (a map is kept while nothing in its light's view moved). Run
// from the repository root under xvfb-run.
//
// litAgainstRaw times, in alternation in one run at 640x360, the lit
// picture (phase 3, the sky box with it) and its raw form: the warehouse's
// meshes that the camera sees, drawn with their own vertex arrays into a
// target of the picture's size, cleared first: a depth pre-pass, an ambient
// pass reading the diffuse map, and one additive pass per enabled light
// reading the diffuse and normal maps and, for a light with a shadow map,
// one tap of it (the map as the scene left it: the raw side draws no shadow
// maps, the scene's shadow_maps counter says how many it drew). The counter
// scene_per_raw is the scene's cost over the raw one.
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Material.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/RenderBuffer.h"
#include "engine/gpu/Texture.h"
#include "engine/import/FbxImporter.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Culler.h"
#include "engine/scene/ForwardRenderer.h"
#include "engine/scene/Light.h"
#include "engine/scene/Scene.h"
#include "scenes/BurnScene.h"
#include "tests/engine/scene/ProgramFromSource.h"
#include "timeline/ResourceTables.h"
#include "tools/bench/SceneBench.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr float frameStep = 1.0f / 30.0f; // seconds of scene time per frame
constexpr float sceneSpan = 24.0f;         // seconds: burn1 to burn3
constexpr float sequenceSpan = 8.0f;       // seconds: each of them

enum class Cube { Show, Full };

bool loadResources(DemoResources& resources)
{
    resources.loadPrograms({"linear-depth", "shaft", "shaft-blit", "cubemap"});
    resources.meshMap["warehouse"] = nolvar::importScene("data/meshes/warehouse.fbx");
    resources.meshMap["cube"] = nolvar::importScene("data/meshes/cube.fbx");
    return resources.meshMap["warehouse"] && resources.meshMap["cube"];
}

// The scene started in the show around it, its first frame drawn.
struct Started {
    SceneBench bench;
    BurnScene scene;

    explicit Started(int width) : bench(width, frameStep) {}
};

// The scene at the benchmark's width (its argument); null, and the
// benchmark skipped, without a context or when the data did not load.
std::unique_ptr<Started> startScene(benchmark::State& state)
{
    if (!openContext(state))
        return nullptr;
    auto started = std::make_unique<Started>(static_cast<int>(state.range(0)));
    if (!loadResources(started->bench.show.resources)) {
        state.SkipWithError("data/meshes/warehouse.fbx or cube.fbx did not import");
        return nullptr;
    }
    started->bench.start(started->scene, sequenceSpan);
    started->bench.drawFirstFrame(started->scene);
    return started;
}

void burnFrame(benchmark::State& state, Cube cube)
{
    const std::unique_ptr<Started> started = startScene(state);
    if (!started)
        return;
    SceneBench& bench = started->bench;
    BurnScene& scene = started->scene;

    PhaseClock clock({"cube_ms", "depth_ms", "lit_ms", "shafts_ms", "composite_ms"});
    Sequence& sequence = bench.sequence;
    double faces = 0.0;
    double texels = 0.0;
    double shadowMaps = 0.0;
    for (auto _ : state) {
        scene.time = std::fmod(scene.time + frameStep, sceneSpan);
        sequence.localTime = std::fmod(scene.time, sequenceSpan);
        if (cube == Cube::Full)
            scene.lampCubeDamage.invalidate();
        BurnScene::Frame frame;
        scene.prepareFrame(sequence, frame);
        clock.timeFrame(state, {
            [&] { scene.drawLampCube(frame); },
            [&] { scene.drawCameraDistances(frame); },
            [&] { scene.drawLitPicture(); },
            [&] { scene.drawShafts(frame); },
            [&] { scene.composite(); },
        });
        faces += scene.lampFacesDrawn;
        texels += static_cast<double>(scene.lampTexelsDrawn);
        shadowMaps += scene.shadowMapsDrawn;
    }
    clock.report(state);
    const double frames = static_cast<double>(state.iterations());
    state.counters["faces"] = faces / frames;
    state.counters["texels_M"] = texels / frames / 1e6;
    state.counters["shadow_maps"] = shadowMaps / frames;
}

const char* const rawPositionVertex = R"(#version 330 core
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inNormal;
layout(location = 4) in vec2 inTexCoord;
uniform mat4 worldViewProjMatrix;
uniform mat4 worldMatrix;
uniform mat4 lightMatrix; // world to the light's clip space
invariant gl_Position;
out vec3 normal;
out vec3 world;
out vec2 uv;
out vec4 shadowCoord;
void main()
{
    vec4 placed = worldMatrix * vec4(inPosition.xyz, 1.0);
    world = placed.xyz;
    normal = mat3(worldMatrix) * inNormal.xyz;
    uv = inTexCoord;
    shadowCoord = lightMatrix * placed;
    gl_Position = worldViewProjMatrix * vec4(inPosition.xyz, 1.0);
}
)";

const char* const rawDepthFragment = "#version 330 core\nvoid main() {}\n";

const char* const rawAmbientFragment = R"(#version 330 core
in vec2 uv;
uniform sampler2D diffuseSampler;
out vec4 color;
void main() { color = texture(diffuseSampler, uv) * 0.1; }
)";

// Compiled with SHADOWED defined for the lights with a shadow map.
const char* const rawLightFragment = R"(
in vec3 normal;
in vec3 world;
in vec2 uv;
in vec4 shadowCoord;
uniform sampler2D diffuseSampler;
uniform sampler2D normalSampler;
uniform vec3 lightPosition;
#ifdef SHADOWED
uniform sampler2DShadow shadowSampler;
#endif
out vec4 color;
void main()
{
    vec3 n = normalize(normal + (texture(normalSampler, uv).xyz - 0.5) * 0.2);
    float light = max(dot(n, normalize(lightPosition - world)), 0.0);
#ifdef SHADOWED
    light *= texture(shadowSampler, shadowCoord.xyz / shadowCoord.w * 0.5 + 0.5);
#endif
    color = texture(diffuseSampler, uv) * light;
}
)";

// The lit picture drawn minimally (see the top of the file).
class RawLitPicture {
public:
    explicit RawLitPicture(const Started& started)
        : depth(scenetest::programFromSource(rawPositionVertex, rawDepthFragment)),
          ambient(scenetest::programFromSource(rawPositionVertex, rawAmbientFragment)),
          light(scenetest::programFromSource(rawPositionVertex,
                                             (std::string("#version 330 core\n") + rawLightFragment).c_str())),
          shadowedLight(scenetest::programFromSource(
              rawPositionVertex, (std::string("#version 330 core\n#define SHADOWED\n") + rawLightFragment).c_str())),
          white(started.bench.show.state.renderer->whiteTexture), warehouse(started.scene.warehouseScene),
          viewport(started.bench.show.state.viewport)
    {
        frameBuffer->bind(GL_FRAMEBUFFER);
        frameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, started.scene.sceneColor);
        frameBuffer->attachRenderBuffer(nolvar::createDepthRenderBuffer(viewport.width, viewport.height));
        frameBuffer->unbind(GL_FRAMEBUFFER);
    }

    bool usable() const { return depth && ambient && light && shadowedLight && white; }

    void draw()
    {
        const nolvar::Camera& camera = *warehouse->cameras.front()->camera;
        visible.clear();
        nolvar::SimpleCuller().cull(warehouse->cameras.front()->camera, warehouse->meshActors, visible);
        glViewport(0, 0, viewport.width, viewport.height);
        frameBuffer->bind(GL_FRAMEBUFFER);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        drawPass(*depth, camera);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthFunc(GL_EQUAL);
        glDepthMask(GL_FALSE);
        drawPass(*ambient, camera);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        for (const auto& lightActor : warehouse->lights)
            if (lightActor->light->enabled)
                drawLight(*lightActor, camera);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glDisable(GL_DEPTH_TEST);
        nolvar::Program::forceUnbind();
        frameBuffer->unbind(GL_FRAMEBUFFER);
    }

private:
    void drawLight(const nolvar::LightActor& lightActor, const nolvar::Camera& camera)
    {
        nolvar::Light& source = *lightActor.light;
        const bool shadowed = source.usesShadowMap() && source.shadowMap;
        nolvar::Program& program = shadowed ? *shadowedLight : *light;
        program.bind();
        program.setUniform("lightPosition", glm::vec3(lightActor.node->worldMatrix[3]));
        if (shadowed) {
            nolvar::Camera lightCamera;
            source.setUpShadowCamera(lightActor.node->worldMatrix, lightCamera);
            program.setUniform("lightMatrix", lightCamera.projMatrix * lightCamera.viewMatrix);
            nolvar::Texture::setActiveUnit(GL_TEXTURE2);
            source.shadowMap->bind();
            program.setUniform("shadowSampler", 2);
        }
        drawPass(program, camera);
        if (shadowed) {
            nolvar::Texture::setActiveUnit(GL_TEXTURE2);
            source.shadowMap->unbind();
        }
    }

    // Every visible actor with `program`, its diffuse map on unit 0 and its
    // normal map on unit 1 (white where the material has none).
    void drawPass(nolvar::Program& program, const nolvar::Camera& camera)
    {
        program.bind();
        program.setUniform("diffuseSampler", 0);
        program.setUniform("normalSampler", 1);
        for (const auto& actor : visible) {
            const glm::mat4& world = actor->node->worldMatrix;
            program.setUniform("worldMatrix", world);
            program.setUniform("worldViewProjMatrix", camera.projMatrix * camera.viewMatrix * world);
            bindMap(*actor, "diffuseSampler", GL_TEXTURE0);
            bindMap(*actor, "normalSampler", GL_TEXTURE1);
            actor->mesh->draw();
        }
    }

    void bindMap(const nolvar::MeshActor& actor, const char* sampler, GLenum unit)
    {
        nolvar::Texture::setActiveUnit(unit);
        nolvar::Texture* map = white.get();
        if (const nolvar::Material* material = actor.mesh->material.get()) {
            const auto found = material->textures.find(sampler);
            if (found != material->textures.end())
                map = found->second.get();
        }
        map->bind();
    }

    std::shared_ptr<nolvar::Program> depth;
    std::shared_ptr<nolvar::Program> ambient;
    std::shared_ptr<nolvar::Program> light;
    std::shared_ptr<nolvar::Program> shadowedLight;
    std::shared_ptr<nolvar::Texture> white;
    std::shared_ptr<nolvar::Scene> warehouse;
    std::shared_ptr<nolvar::FrameBuffer> frameBuffer = std::make_shared<nolvar::FrameBuffer>();
    nolvar::MeshActorList visible;
    Viewport viewport; // the scene's picture
};

void litAgainstRaw(benchmark::State& state)
{
    const std::unique_ptr<Started> started = startScene(state);
    if (!started)
        return;
    RawLitPicture raw(*started);
    if (!raw.usable())
        return state.SkipWithError("the raw passes' programs did not build");
    BurnScene& scene = started->scene;
    Sequence& sequence = started->bench.sequence;
    PhaseClock clock({"scene_ms", "raw_ms"});
    double shadowMaps = 0.0;
    for (auto _ : state) {
        scene.time = std::fmod(scene.time + frameStep, sceneSpan);
        sequence.localTime = std::fmod(scene.time, sequenceSpan);
        BurnScene::Frame frame;
        scene.prepareFrame(sequence, frame);
        clock.timeFrame(state, {[&] { scene.drawLitPicture(); }, [&] { raw.draw(); }});
        shadowMaps += scene.shadowMapsDrawn;
    }
    clock.report(state);
    clock.reportRatio(state, "scene_per_raw", 0, 1);
    state.counters["shadow_maps"] = shadowMaps / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(litAgainstRaw)->Arg(640)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_CAPTURE(burnFrame, Show, Cube::Show)
    ->Arg(640)->Arg(1280)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_CAPTURE(burnFrame, FullCube, Cube::Full)
    ->Arg(640)->Arg(1280)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

BENCHMARK_MAIN();
