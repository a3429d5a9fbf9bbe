// What one frame of the greetings scene costs at 1280x720 on the real
// content (the text model's 296k particles, the noise cube, two tubes, the
// bloom), whole and by part: the transform-feedback step of every cloud,
// drawing the clouds and the cube, the cube alone, drawing the lit tubes,
// regrowing both tubes on the CPU, and the bloom chain. Every iteration
// ends with glFinish. Run from the repository root under xvfb-run.
//
// cloudsAgainstRaw times, in alternation in one run, the scene's clouds (the
// cloud actors through the renderer, without the noise cube) and their raw
// form: each cloud that passes culling drawn with its own vertex array as
// points sized by distance, the sprite read at gl_PointCoord, blended over
// and depth-tested without depth writes, into the same target. The counter
// scene_per_raw is the scene's cost over the raw one.
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/TextureManager.h"
#include "engine/import/FbxImporter.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Culler.h"
#include "engine/scene/ForwardRenderer.h"
#include "engine/scene/Scene.h"
#include "post/PostProcess.h"
#include "scenes/CurveMesh.h"
#include "scenes/ParticleMesh.h"
#include "scenes/ParticleScene.h"
#include "tests/engine/scene/ProgramFromSource.h"
#include "tools/bench/SceneBench.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

constexpr int width = 1280;
constexpr float sequenceSpan = 16.0f;     // seconds: greetings1
constexpr float localTime = 7.0f;         // seconds into the sequence: the camera in its climb
constexpr float frameStep = 1.0f / 60.0f; // seconds per frame

// The show's state with the scene's resources loaded and the scene
// initialised, held for the whole run (loading takes seconds).
struct Greetings {
    SceneBench bench{width, frameStep};
    ParticleScene scene;

    Greetings()
    {
        auto& resources = bench.show.resources;
        resources.loadPrograms({"particle", "particle-tf", "noise"});
        resources.textureMap["particle"] =
            nolvar::TextureManager::instance().load("data/textures/particle.png", GL_TEXTURE_2D, "particle");
        auto noise = std::make_shared<nolvar::Texture>(GL_TEXTURE_2D);
        generateNoiseTexture(*noise);
        resources.textureMap["noise"] = noise;
        resources.meshMap["longtext"] = nolvar::importScene("data/meshes/credits.fbx");
        resources.meshMap["cube"] = nolvar::importScene("data/meshes/cube.fbx");
        bench.start(scene, sequenceSpan, localTime);
        scene.seek(localTime); // tubes and clouds as they are 7 s in
        bench.drawFirstFrame(scene); // first draws compile the shader variants
    }
};

Greetings& greetings()
{
    static Greetings instance;
    return instance;
}

void measure(benchmark::State& state, const std::function<void(Greetings&)>& work)
{
    if (!openContext(state))
        return;
    Greetings& g = greetings();
    int particles = 0;
    for (const auto& cloud : g.scene.particleMeshes)
        particles += cloud->count;
    for (auto _ : state) {
        work(g);
        glFinish();
    }
    state.counters["particles"] = particles;
    state.counters["draws"] = g.scene.renderer->drawCount;
}

// Clears the scene's target (as its frames do; the clear is timed with the
// draw) and draws `scene` with the text model's camera.
void drawScene(Greetings& g, const std::shared_ptr<nolvar::Scene>& scene)
{
    g.scene.targetFrameBuffer->bind(GL_FRAMEBUFFER);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.scene.targetFrameBuffer->unbind(GL_FRAMEBUFFER);
    g.scene.renderer->scene = scene;
    g.scene.renderer->render(g.scene.textScene->cameras.front()->camera, g.scene.targetFrameBuffer);
}

void wholeFrame(benchmark::State& state)
{
    measure(state, [](Greetings& g) { g.scene.render(g.bench.output, &g.bench.sequence); });
}

void feedbackSteps(benchmark::State& state)
{
    measure(state, [](Greetings& g) {
        for (const auto& cloud : g.scene.particleMeshes)
            cloud->update(frameStep);
    });
}

// Also counts the particles of the clouds that pass culling (are drawn).
void cloudsAndCube(benchmark::State& state)
{
    measure(state, [](Greetings& g) { drawScene(g, g.scene.particleScene); });
    Greetings& g = greetings();
    nolvar::MeshActorList visible;
    nolvar::SimpleCuller().cull(g.scene.textScene->cameras.front()->camera, g.scene.particleScene->meshActors, visible);
    int drawn = 0;
    for (const auto& actor : visible)
        if (auto cloud = std::dynamic_pointer_cast<ParticleMesh>(actor->mesh))
            drawn += cloud->count;
    state.counters["drawnParticles"] = drawn;
}

// The surrounding cube alone (the last actor of the cloud scene).
void noiseCube(benchmark::State& state)
{
    static std::shared_ptr<nolvar::Scene> cubeOnly;
    measure(state, [](Greetings& g) {
        if (!cubeOnly) {
            cubeOnly = std::make_shared<nolvar::Scene>();
            cubeOnly->meshActors.push_back(g.scene.particleScene->meshActors.back());
        }
        drawScene(g, cubeOnly);
    });
}

void litTubes(benchmark::State& state)
{
    measure(state, [](Greetings& g) { drawScene(g, g.scene.curveScene); });
}

void regrowTubes(benchmark::State& state)
{
    measure(state, [](Greetings& g) {
        for (const auto& tube : g.scene.curveMeshes)
            tube->grow(localTime / sequenceSpan);
    });
}

void bloom(benchmark::State& state)
{
    measure(state, [](Greetings& g) { g.scene.postProcess->run(); });
}

const char* const rawCloudVertex = R"(#version 330 core
layout(location = 0) in vec3 inPosition;
uniform mat4 worldViewProjMatrix;
uniform float pointScale; // pixels at one world unit of distance
void main()
{
    gl_Position = worldViewProjMatrix * vec4(inPosition, 1.0);
    gl_PointSize = max(pointScale / gl_Position.w, 1.0);
}
)";

const char* const rawCloudFragment = R"(#version 330 core
uniform sampler2D colorSampler;
out vec4 fragColor;
void main()
{
    fragColor = texture(colorSampler, gl_PointCoord) * vec4(1.0, 1.0, 1.0, 0.5);
}
)";

// The clouds drawn minimally (see the top of the file).
class RawClouds {
public:
    explicit RawClouds(Greetings& g)
        : program(scenetest::programFromSource(rawCloudVertex, rawCloudFragment)),
          sprite(g.bench.show.resources.textureMap["particle"])
    {
        for (const auto& actor : g.scene.particleScene->meshActors)
            if (std::dynamic_pointer_cast<ParticleMesh>(actor->mesh))
                clouds.push_back(actor);
    }

    bool usable() const { return program && sprite; }
    const nolvar::MeshActorList& cloudActors() const { return clouds; }

    void draw(Greetings& g)
    {
        const std::shared_ptr<nolvar::Camera>& camera = g.scene.textScene->cameras.front()->camera;
        visible.clear();
        nolvar::SimpleCuller().cull(camera, clouds, visible);
        g.scene.targetFrameBuffer->bind(GL_FRAMEBUFFER);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_PROGRAM_POINT_SIZE);
        program->bind();
        nolvar::Texture::setActiveUnit(GL_TEXTURE0);
        sprite->bind();
        program->setUniform("colorSampler", 0);
        const float pixelsPerUnit = camera->projMatrix[1][1] * static_cast<float>(camera->viewport[3]);
        program->setUniform("pointScale", ParticleScene::spriteSize * pixelsPerUnit);
        for (const auto& actor : visible) {
            program->setUniform("worldViewProjMatrix",
                                camera->projMatrix * camera->viewMatrix * actor->node->worldMatrix);
            actor->mesh->draw();
        }
        sprite->unbind();
        nolvar::Program::forceUnbind();
        glDisable(GL_PROGRAM_POINT_SIZE);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glDisable(GL_DEPTH_TEST);
        g.scene.targetFrameBuffer->unbind(GL_FRAMEBUFFER);
    }

private:
    std::shared_ptr<nolvar::Program> program;
    std::shared_ptr<nolvar::Texture> sprite;
    nolvar::MeshActorList clouds;
    nolvar::MeshActorList visible;
};

void cloudsAgainstRaw(benchmark::State& state)
{
    if (!openContext(state))
        return;
    Greetings& g = greetings();
    RawClouds raw(g);
    if (!raw.usable()) {
        state.SkipWithError("the raw clouds' program did not build, or there is no sprite");
        return;
    }
    auto cloudsOnly = std::make_shared<nolvar::Scene>();
    cloudsOnly->meshActors = raw.cloudActors();
    PhaseClock clock({"scene_ms", "raw_ms"});
    for (auto _ : state)
        clock.timeFrame(state, {[&] { drawScene(g, cloudsOnly); }, [&] { raw.draw(g); }});
    clock.report(state);
    clock.reportRatio(state, "scene_per_raw", 0, 1);
}

} // namespace

BENCHMARK(wholeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(feedbackSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(cloudsAndCube)->Unit(benchmark::kMillisecond);
BENCHMARK(noiseCube)->Unit(benchmark::kMillisecond);
BENCHMARK(litTubes)->Unit(benchmark::kMillisecond);
BENCHMARK(regrowTubes)->Unit(benchmark::kMillisecond);
BENCHMARK(bloom)->Unit(benchmark::kMillisecond);
BENCHMARK(cloudsAgainstRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

BENCHMARK_MAIN();
