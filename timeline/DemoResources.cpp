// Registering and looking up the show's named resources.
#include "timeline/DemoResources.h"

#include "engine/scene/Scene.h"
#include "post/PostProcess.h"
#include "timeline/Sequence.h"
#include "timeline/Transition.h"

#include <algorithm>

namespace {

// Looks `name` up and returns a copy of the stored value, or a value-initialised one when it is
// absent: an empty shared_ptr for the shared registries, a null IScene* for sceneMap.
template <typename Map>
auto findOrEmpty(const Map& map, const std::string& name) -> typename Map::mapped_type
{
    auto found = map.find(name);
    return found == map.end() ? typename Map::mapped_type{} : found->second;
}

// For the registries that own their objects through unique_ptr, this returns the raw pointer, or
// null when the name is absent. The map keeps ownership, so the pointer stays valid only while its
// entry stays in the map.
template <typename Map>
auto findOwned(const Map& map, const std::string& name) -> decltype(map.begin()->second.get())
{
    auto found = map.find(name);
    return found == map.end() ? nullptr : found->second.get();
}

} // namespace

DemoResources::DemoResources() = default;
DemoResources::~DemoResources() = default;

bool DemoResources::init()
{
    total = static_cast<unsigned>(tables.programs.size() + tables.meshes.size() + tables.textures.size()
        + tables.passes.size() + tables.transitions.size() + sceneEntries.size() + tables.timeline.size());
    attempted = 0;
    loaded = 0;
    stage = 0;
    // Puts every stage's cursor back to 0, so loading starts again at the first row of each table.
    std::fill(std::begin(rows), std::end(rows), size_t{0});
    // With nothing to load, progress reads complete at once, since loadNext would never increment
    // `attempted`.
    progress = total == 0 ? 1.0f : 0.0f;
    return true;
}

std::shared_ptr<nolvar::Program> DemoResources::getProgram(const std::string& name) const
{
    return findOrEmpty(programMap, name);
}

std::shared_ptr<nolvar::Texture> DemoResources::getTexture(const std::string& name) const
{
    return findOrEmpty(textureMap, name);
}

std::shared_ptr<nolvar::Scene> DemoResources::getMesh(const std::string& name) const
{
    return findOrEmpty(meshMap, name);
}

std::shared_ptr<nolvar::Scene> DemoResources::copyMesh(const std::string& name) const
{
    // The copy is made from the shared mesh, so a mesh that failed to load gives empty rather than
    // a copy.
    const std::shared_ptr<nolvar::Scene> shared = getMesh(name);
    return shared ? shared->copy() : nullptr;
}

PostProcess* DemoResources::getPass(const std::string& name) const
{
    return findOwned(passMap, name);
}

Transition* DemoResources::getTransition(const std::string& name) const
{
    return findOwned(transitionMap, name);
}

IScene* DemoResources::getScene(const std::string& name) const
{
    return findOrEmpty(sceneMap, name);
}
