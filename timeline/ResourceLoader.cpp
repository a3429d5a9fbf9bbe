// The staged loader of the resource tables: one row per call, programs,
// meshes, textures, passes, transitions, scenes and the timeline in turn, so
// the driver can draw the loading screen between rows. A failed row is left
// out of its registry and never retried.
#include "timeline/DemoResources.h"

#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "engine/gpu/TextureManager.h"
#include "engine/import/FbxImporter.h"
#include "engine/scene/Scene.h"
#include "post/PostProcess.h"
#include "timeline/ResourceTables.h"
#include "timeline/Sequence.h"
#include "timeline/Transition.h"

#include <iostream>

#include <glm/gtc/noise.hpp>

// Each call does one unit of work: either one row, or one step to the next stage once the current
// table is exhausted. A stage switch counts neither as attempted nor as a failure, so it returns
// true. Past the last stage, calls only pin progress to 1.
bool DemoResources::loadNext()
{
    if (stage > lastStage) {
        progress = 1.0f;
        return true;
    }
    const Step step = loadStageRow();
    if (step == Step::StageDone) {
        ++stage;
        return true;
    }
    ++attempted;
    if (step == Step::Loaded)
        ++loaded;
    // Example: with total 40, the 10th row tried gives 10/40 = 0.25. The >= test makes it exactly
    // 1 on the last row.
    progress = attempted >= total ? 1.0f : static_cast<float>(attempted) / static_cast<float>(total);
    return step == Step::Loaded;
}

// Stage order matters because each stage reads registries the earlier ones filled. Passes look up
// programs, transitions look up passes, scenes look up their resources during init, and sequences
// look up scenes and transitions.
DemoResources::Step DemoResources::loadStageRow()
{
    switch (stage) {
    case 0:
        return loadProgram();
    case 1:
        return loadMesh();
    case 2:
        return loadTexture();
    case 3:
        return loadPass();
    case 4:
        return loadTransition();
    case 5:
        return loadScene();
    default:
        return loadSequence();
    }
}

namespace {

// The next row of `table`, advancing the cursor first so a failed row is
// never retried; null when the table is exhausted.
template <typename Row>
const Row* takeRow(std::span<const Row> table, size_t& cursor)
{
    return cursor < table.size() ? &table[cursor++] : nullptr;
}

} // namespace

DemoResources::Step DemoResources::loadProgram()
{
    const ProgramRow* row = takeRow(tables.programs, rows[0]);
    if (!row)
        return Step::StageDone;
    // A program that fails to build is left out, so getProgram later returns empty for its name.
    auto program = nolvar::Program::build(programSource(*row));
    if (!program)
        return Step::Failed;
    programMap[row->name] = program;
    return Step::Loaded;
}

bool DemoResources::loadPrograms(std::initializer_list<std::string_view> names)
{
    bool all = true;
    for (std::string_view name : names) {
        const ProgramRow* row = findProgramRow(tables.programs, name);
        if (!row) {
            std::cerr << "loadPrograms: no program row named '" << name << "'" << std::endl;
            all = false;
            continue;
        }
        auto program = nolvar::Program::build(programSource(*row));
        programMap[row->name] = program;
        all = all && program->linked;
    }
    return all;
}

DemoResources::Step DemoResources::loadMesh()
{
    const MeshRow* row = takeRow(tables.meshes, rows[1]);
    if (!row)
        return Step::StageDone;
    auto scene = nolvar::importScene(row->file);
    if (!scene)
        return Step::Failed;
    meshMap[row->name] = scene;
    return Step::Loaded;
}

DemoResources::Step DemoResources::loadTexture()
{
    const TextureRow* row = takeRow(tables.textures, rows[2]);
    if (!row)
        return Step::StageDone;
    // The generator's name is not consulted: any non-null generator builds the noise texture. A
    // row with neither generator nor file registers nothing yet still counts as loaded.
    if (row->generator) {
        auto texture = std::make_shared<nolvar::Texture>(GL_TEXTURE_2D);
        if (!generateNoiseTexture(*texture))
            return Step::Failed;
        textureMap[row->name] = texture;
    } else if (row->file) {
        nolvar::TextureManager& manager = nolvar::TextureManager::instance();
        auto texture = manager.load(row->file, row->target, row->name);
        if (!texture) {
            std::cerr << "loadTexture: " << row->name << ": cannot load '" << row->file
                      << "': " << manager.failureReason() << std::endl;
            return Step::Failed;
        }
        textureMap[row->name] = texture;
    }
    return Step::Loaded;
}

DemoResources::Step DemoResources::loadPass()
{
    const PassRow* row = takeRow(tables.passes, rows[3]);
    if (!row)
        return Step::StageDone;
    // A row without a program registers no pass but still counts as loaded. A program name that is
    // absent or failed gives a pass whose program is empty.
    if (row->program) {
        auto pass = std::make_unique<PostProcess>();
        Pass only;
        only.program = getProgram(row->program);
        pass->addPass(only);
        passMap[row->name] = std::move(pass);
    }
    return Step::Loaded;
}

DemoResources::Step DemoResources::loadTransition()
{
    const TransitionRow* row = takeRow(tables.transitions, rows[4]);
    if (!row)
        return Step::StageDone;
    // The row's factory chooses the Transition subclass. If init fails, the unique_ptr deletes it
    // and nothing is registered. getPass may return null for a pass name that has no row.
    std::unique_ptr<Transition> transition(row->factory ? row->factory() : new Transition);
    if (!transition->init())
        return Step::Failed;
    transition->configure(*row, getPass(row->pass));
    transitionMap[row->name] = std::move(transition);
    return Step::Loaded;
}

DemoResources::Step DemoResources::loadScene()
{
    const SceneEntry* entry = takeRow(sceneEntries, rows[5]);
    if (!entry)
        return Step::StageDone;
    // The scene object belongs to the application; the registry keeps only its pointer.
    if (!entry->scene->init())
        return Step::Failed;
    sceneMap[entry->name] = entry->scene;
    return Step::Loaded;
}

DemoResources::Step DemoResources::loadSequence()
{
    const TimelineRow* row = takeRow(tables.timeline, rows[6]);
    if (!row)
        return Step::StageDone;
    auto sequence = std::make_unique<Sequence>();
    if (!sequence->init())
        return Step::Failed;
    // getTransition and getScene may yield null when their rows failed or are absent. linkAfter
    // receives the previous sequence, or null for the first, which chains the timeline in table
    // order.
    Transition* outgoing = row->transition ? getTransition(row->transition) : nullptr;
    sequence->configure(*row, getScene(row->scene), outgoing);
    sequence->linkAfter(sequences.empty() ? nullptr : sequences.back().get());
    sequences.push_back(std::move(sequence));
    return Step::Loaded;
}

bool generateNoiseTexture(nolvar::Texture& texture)
{
    const int size = 512; // texels per side
    const float period = 8.0f; // noise cells across the texture
    std::vector<float> texels(size * size);
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) {
            // Samples texel centres. With 512 texels and period 8, column 0 lies at x = 0.5/512*8
            // = 0.0078125 and column 511 at 7.9921875. The coordinates therefore span one period,
            // which glm::perlin with period 8 wraps across the edges.
            glm::vec2 point((j + 0.5f) / size * period, (i + 0.5f) / size * period);
            texels[i * size + j] = glm::perlin(point, glm::vec2(period));
        }
    // Binding on unit 0 means the glTexParameteri and glTexImage2D calls below act on this
    // texture.
    nolvar::Texture::setActiveUnit(GL_TEXTURE0);
    texture.bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, size, size, 0, GL_RED, GL_FLOAT, texels.data());
    texture.format = GL_RED;
    texture.countUpload();
    // Records the byte size of the uploaded R32F image through textureBytes.
    texture.storage.set(nolvar::textureBytes(GL_R32F, size, size, 1, false));
    return true;
}
