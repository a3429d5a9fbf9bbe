// How much CPU one ForwardRenderer::render call costs on a scene of a few
// hundred mesh actors: a floor and a grid of boxes in a handful of
// materials, drawn (a) unlit, (b) with one spot light without shadows and
// (c) with one shadow-casting spot light (depth, ambient, shadow and light
// passes). The target is small, so the figure is the renderer's own work
// and the GL calls it issues, not the software rasteriser's; every
// iteration ends with glFinish so queued frames do not pile up. Run from the
// repository root under xvfb-run.
#include "engine/gpu/Material.h"
#include "engine/scene/Actor.h"
#include "engine/scene/ForwardRenderer.h"
#include "engine/scene/Light.h"
#include "engine/scene/Scene.h"
#include "show/ShaderFolder.h"
#include "tests/engine/scene/RendererScenes.h"
#include "tests/support/GlTest.h"

#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace nolvar;

constexpr int gridSide = 18;      // boxes along each side: 324 boxes
constexpr int materialCount = 6;  // boxes cycle through these
constexpr int targetSize = 64;    // pixels, square

enum class Lighting { Unlit, Spot, ShadowedSpot };

std::shared_ptr<Scene> makeBoxField(Lighting lighting)
{
    auto scene = std::make_shared<Scene>();
    auto floorNode = std::make_shared<TransformNode>("floor");
    scene->root->addChild(floorNode);
    scene->addMeshActor(scenetest::makeFloorMesh(20.0f), nullptr, floorNode);
    std::vector<std::shared_ptr<Mesh>> boxes;
    for (int i = 0; i < materialCount; ++i) {
        boxes.push_back(scenetest::makeBoxMesh(glm::vec3(0.3f)));
        boxes.back()->setMaterial(std::make_shared<Material>("box" + std::to_string(i)));
    }
    for (int row = 0; row < gridSide; ++row) {
        for (int column = 0; column < gridSide; ++column) {
            auto node = std::make_shared<TransformNode>("box");
            node->localMatrix = glm::translate(glm::mat4(1.0f), {column - gridSide / 2.0f, 0.3f, row - gridSide / 2.0f});
            scene->root->addChild(node);
            scene->addMeshActor(boxes[(row * gridSide + column) % materialCount], nullptr, node);
        }
    }
    if (lighting != Lighting::Unlit) {
        auto spot = std::make_shared<SpotLight>();
        spot->castShadows = lighting == Lighting::ShadowedSpot;
        spot->decay = 40.0f;
        spot->setOuterAngle(60.0f);
        spot->setInnerAngle(50.0f);
        auto lightNode = std::make_shared<TransformNode>("light");
        lightNode->localMatrix = scenetest::aimedLight({6.0f, 14.0f, 4.0f}, {-6.0f, -14.0f, -4.0f});
        scene->root->addChild(lightNode);
        scene->lights.push_back(std::make_shared<LightActor>(lightNode, spot));
    }
    scene->root->updateWorldMatrix();
    return scene;
}

void renderScene(benchmark::State& state, Lighting lighting)
{
    if (!testgl::ensureContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ForwardRenderer renderer{std::string(shaderFolder)};
    renderer.scene = makeBoxField(lighting);
    scenetest::RenderTarget target(targetSize, targetSize);
    auto camera = scenetest::makeCamera({0.0f, 16.0f, 16.0f}, {0.0f, 0.0f, 0.0f}, targetSize, targetSize);
    camera->zFar = 100.0f;
    camera->projDirty = true;
    camera->update();
    target.clear();
    renderer.render(camera, target.frameBuffer); // set-up and permutation builds stay out of the timing
    glFinish();
    for (auto _ : state) {
        target.clear();
        renderer.render(camera, target.frameBuffer);
        glFinish();
    }
    state.counters["actors"] = static_cast<double>(renderer.meshActorCount);
    state.counters["visible"] = static_cast<double>(renderer.visibleCount);
    state.counters["draws"] = static_cast<double>(renderer.drawCount);
}

} // namespace

BENCHMARK_CAPTURE(renderScene, Unlit, Lighting::Unlit)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(renderScene, Spot, Lighting::Spot)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(renderScene, ShadowedSpot, Lighting::ShadowedSpot)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
