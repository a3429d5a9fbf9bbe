// The named registries of everything the show loads: programs, imported
// meshes, textures, full-screen passes, transitions and scenes. Scenes look
// their resources up by name during their own initialisation; a name that is
// not registered (its row failed to load) yields an empty pointer.
#pragma once

#include "timeline/DemoObject.h"

#include <map>
#include <memory>
#include <span>
#include <string>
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
    static constexpr unsigned rowCount = 52; // 13 + 9 + 5 + 4 + 3 + 8 + 10

    DemoResources();
    ~DemoResources() override;

    // Resets the counts: nothing loaded of `rowCount` rows.
    bool init() override;
    // Loads the next table row, or moves to the next stage when the current
    // one is exhausted; false when that row failed (it is left out).
    bool loadNext();
    // The stage the next call works on: 0 programs ... 6 timeline, 7 done.
    int getStage() const { return stage; }

    std::shared_ptr<nolvar::Program> getProgram(const std::string& name) const;
    std::shared_ptr<nolvar::Texture> getTexture(const std::string& name) const;
    std::shared_ptr<nolvar::Scene> getMesh(const std::string& name) const;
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

    // The scene objects the scene stage initialises, in order; the
    // application hands them over before loading.
    std::span<const SceneEntry> sceneEntries;

    unsigned total = 0;    // table rows to load
    unsigned loaded = 0;   // rows loaded successfully so far
    float progress = 0.0f; // loaded / total, or 1 once every stage is done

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

    int stage = 0;          // 0 programs ... 6 timeline, 7 done
    size_t rows[7] = {};    // next row of each stage
    std::vector<std::unique_ptr<Sequence>> sequences; // the timeline, in order
};

// Fills `texture` (an empty 2D texture) with 512 x 512 texels of periodic
// Perlin noise, GL_R32F; it tiles exactly across its edges.
bool generateNoiseTexture(nolvar::Texture& texture);
