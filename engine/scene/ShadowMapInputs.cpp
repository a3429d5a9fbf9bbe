// Gathering and comparing the inputs of a shadow map.
#include "engine/scene/ShadowMapInputs.h"

#include "engine/gpu/Buffer.h"
#include "engine/gpu/Geometry.h"
#include "engine/gpu/Mesh.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Camera.h"

namespace nolvar {
namespace {

// Requires the actor's mesh and geometry to be present. A missing position attribute or buffer
// leaves positions null and serial 0. The buffer serials are recorded so that rewriting a buffer
// that keeps its identity still changes the record.
ShadowCaster casterOf(const MeshActor& actor)
{
    const Geometry& geometry = *actor.mesh->geometry;
    ShadowCaster caster;
    caster.actor = &actor;
    caster.geometry = &geometry;
    caster.world = actor.node->worldMatrix;
    const auto position = geometry.attributes.find(0);
    if (position != geometry.attributes.end() && position->second.buffer) {
        caster.positions = position->second.buffer.get();
        caster.positionSerial = position->second.buffer->serial;
        caster.positionLayout = position->second.attribute;
    }
    if (geometry.indexBuffer) {
        caster.indices = geometry.indexBuffer.get();
        caster.indexSerial = geometry.indexBuffer->serial;
    }
    caster.mode = geometry.drawCall.mode;
    caster.first = geometry.drawCall.first;
    caster.count = geometry.drawCall.count;
    caster.instanceCount = geometry.drawCall.instanceCount;
    return caster;
}

} // namespace

bool ShadowMapInputs::sameDrawingAs(const ShadowMapInputs& before) const
{
    // The earlier map must have been drawn, and both records must be repeatable, before the fields
    // are compared. Casters compare element by element in order, so merely reordering the same
    // actors also counts as a change.
    return before.drawn && before.repeatable && repeatable && view == before.view &&
           projection == before.projection && map == before.map && program == before.program &&
           offsetFactor == before.offsetFactor && offsetUnits == before.offsetUnits && casters == before.casters;
}

void ShadowMapInputs::gather(const Camera& camera, const Texture* newMap, const Program* newProgram, float factor,
                             float units, const std::vector<std::shared_ptr<MeshActor>>& actors)
{
    // The record now describes inputs not yet drawn; the caller sets drawn once the map holds
    // them.
    drawn = false;
    repeatable = true;
    view = camera.viewMatrix;
    projection = camera.projMatrix;
    map = newMap;
    program = newProgram;
    offsetFactor = factor;
    offsetUnits = units;
    casters.clear();
    for (const auto& actor : actors) {
        if (!actor->castShadows)
            continue;
        casters.push_back(casterOf(*actor));
        // A single caster that draws feedback output makes the whole record unrepeatable, so the
        // map is redrawn every frame.
        if (actor->mesh->geometry->drawCall.feedback)
            repeatable = false;
    }
}

} // namespace nolvar
