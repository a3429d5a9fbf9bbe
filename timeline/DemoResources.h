// The named registries of everything the show loads: programs, imported
// meshes, textures, full-screen passes, transitions and scenes. Scenes look
// their resources up by name during their own initialisation; a name that is
// not registered (its row failed to load) yields an empty pointer.
#pragma once

#include "timeline/DemoObject.h"
#include "timeline/ResourceTables.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nolvar {
class Program;
class Scene;
class Texture;
} // namespace nolvar
class IScene;
class PostProcess;
class Sequence;
class Transition;

// A scene object of the show and its registry name.
struct SceneEntry {
    const char* name;
    IScene* scene;
};

class DemoResources : public DemoObject {
public:
    DemoResources();
    ~DemoResources() override;

    // Starts loading from the first row: `total` is counted from `tables`
    // and `sceneEntries`, so every row of them loads, however many there are.
    bool init() override;
    // Loads the next table row, or moves to the next stage when the current
    // one is exhausted; false when that row failed (it is left out).
    bool loadNext();
    // The stage the next call works on: 0 programs ... 6 timeline, 7 done.
    int getStage() const { return stage; }
    // Builds the rows of `tables.programs` named in `names` into the program
    // registry at once, outside the staged loading (tests and benchmarks that
    // need a few); false when a name has no row or its program does not link.
    bool loadPrograms(std::initializer_list<std::string_view> names);

    std::shared_ptr<nolvar::Program> getProgram(const std::string& name) const;
    std::shared_ptr<nolvar::Texture> getTexture(const std::string& name) const;
    // An imported mesh as loaded, shared by every scene that asks for it:
    // read it, draw its meshes with effects of your own, but change nothing
    // in it (materials, nodes, parents, cameras), or every other scene
    // changes with it. A scene that changes what it took asks `copyMesh`.
    std::shared_ptr<nolvar::Scene> getMesh(const std::string& name) const;
    // A copy of the mesh `name` that belongs to the caller alone (its own
    // nodes, actors, meshes, materials, cameras and animations over the
    // shared geometry; nolvar::Scene::copy), or empty when it did not load.
    std::shared_ptr<nolvar::Scene> copyMesh(const std::string& name) const;
    PostProcess* getPass(const std::string& name) const;
    Transition* getTransition(const std::string& name) const;
    IScene* getScene(const std::string& name) const;
    // The first sequence of the timeline, linked to the others in order;
    // null until a sequence has loaded.
    Sequence* firstSequence() const { return sequences.empty() ? nullptr : sequences.front().get(); }

    std::map<std::string, std::shared_ptr<nolvar::Scene>> meshMap;
    std::map<std::string, std::shared_ptr<nolvar::Texture>> textureMap;
    std::map<std::string, std::shared_ptr<nolvar::Program>> programMap;
    std::map<std::string, std::unique_ptr<PostProcess>> passMap; // owned
    std::map<std::string, std::unique_ptr<Transition>> transitionMap; // owned
    std::map<std::string, IScene*> sceneMap;

    // The tables the stages read; a test may hand in its own before init().
    ShowTables tables = shippedTables();
    // The scene objects the scene stage initialises, in order; the
    // application hands them over before loading.
    std::span<const SceneEntry> sceneEntries;

    unsigned total = 0;     // rows of `tables` and `sceneEntries`
    unsigned attempted = 0; // rows tried so far, loaded or failed
    unsigned loaded = 0;    // rows loaded successfully so far
    float progress = 0.0f;  // attempted / total: 1 once every row was tried

private:
    enum class Step { Loaded, Failed, StageDone };
    // Loads the next row of the current stage.
    Step loadStageRow();
    Step loadProgram();
    Step loadMesh();
    Step loadTexture();
    Step loadPass();
    Step loadTransition();
    Step loadScene();
    Step loadSequence();

    static constexpr int lastStage = 6;
    int stage = 0;          // 0 programs ... 6 timeline, 7 done
    size_t rows[7] = {};    // next row of each stage
    std::vector<std::unique_ptr<Sequence>> sequences; // the timeline, in order
};

// Fills `texture` (an empty 2D texture) with 512 x 512 texels of periodic
// Perlin noise, GL_R32F; it tiles exactly across its edges.
bool generateNoiseTexture(nolvar::Texture& texture);
