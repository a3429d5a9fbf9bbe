// CPU cost of the per-frame work of the intro: ParticleSystem::update of
// 1000 particles (integration, box test, re-spawns and the orphaned upload
// of the whole buffer) and the rewrite of the 3600 mosaic tile matrices
// with their upload (map, write, unmap). Every iteration ends with glFinish,
// so the upload is paid inside it. Run from the repository root under
// xvfb-run.
#include "engine/gpu/Buffer.h"
#include "scenes/MosaicScene.h"
#include "scenes/ParticleSystem.h"
#include "tests/support/GlTest.h"
#include "tests/support/TestShow.h"

#include <benchmark/benchmark.h>

namespace {

void particleUpdate(benchmark::State& state)
{
    if (!testgl::ensureContext()) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    TestShow show;
    ParticleSystem particles(glm::vec3(-60.0f, -20.0f, -40.0f), glm::vec3(-95.0f, 20.0f, 20.0f));
    particles.init();
    for (auto _ : state) {
        particles.update(1.0f / 60.0f);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * particles.count);
}

void mosaicMatrixRewrite(benchmark::State& state)
{
    if (!testgl::ensureContext()) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    TestShow show;
    MosaicScene scene;
    scene.init();
    float offset = 0.0f;
    for (auto _ : state) {
        auto* matrices = static_cast<float*>(scene.modelMatrices->map(GL_WRITE_ONLY));
        scene.writeModelMatrices(offset, matrices);
        scene.modelMatrices->unmap();
        nolvar::Buffer::unbindTarget(GL_ARRAY_BUFFER);
        glFinish();
        offset += 0.001f;
    }
    state.SetItemsProcessed(state.iterations() * MosaicScene::tileCount);
}

} // namespace

BENCHMARK(particleUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(mosaicMatrixRewrite)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
