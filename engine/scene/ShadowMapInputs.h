// What a shadow map's texels follow from: the shadow camera, the map itself,
// the depth program and polygon offset, and every caster drawn into it with
// its world matrix, the vertices and indices the depth pass reads and its draw
// call. Drawing a map twice from equal records gives the same texels, so the
// forward renderer keeps a map while each frame's record equals the one it was
// drawn from: a light that stands still is drawn again only when a caster in
// its view (by the caster's bounds, as the renderer culls) moved, changed its
// vertices, or entered or left that view.
#pragma once

#include <GL/glew.h>
#include <glm/mat4x4.hpp>

#include "engine/gpu/VertexAttribute.h"

#include <memory>
#include <vector>

namespace nolvar {

class Buffer;
class Camera;
class Geometry;
class MeshActor;
class Program;
class Texture;

// One caster as the depth pass draws it. Pointers are identities only.
struct ShadowCaster {
    const MeshActor* actor = nullptr;
    const Geometry* geometry = nullptr;
    glm::mat4 world{1.0f};
    const Buffer* positions = nullptr; // the buffer at attribute location 0, the depth pass's only input
    int positionSerial = 0;
    VertexAttribute positionLayout;
    const Buffer* indices = nullptr;
    int indexSerial = 0;
    GLenum mode = GL_TRIANGLES;
    int first = 0;
    int count = 0;
    int instanceCount = 1;

    bool operator==(const ShadowCaster&) const = default;
};

struct ShadowMapInputs {
    bool drawn = false;          // the map holds a drawing of these inputs
    bool repeatable = true;      // false when a caster draws what a feedback object captured,
                                 // which can change with nothing here changing
    glm::mat4 view{1.0f};        // the shadow camera's
    glm::mat4 projection{1.0f};
    const Texture* map = nullptr;
    const Program* program = nullptr;
    float offsetFactor = 0.0f;
    float offsetUnits = 0.0f;
    std::vector<ShadowCaster> casters; // in drawing order

    // Whether a map drawn from `before` already holds what drawing these
    // inputs would give.
    bool sameDrawingAs(const ShadowMapInputs& before) const;

    // Fills this record with `camera`, `map`, `program`, the offsets and the
    // actors of `casters` that cast shadows; `drawn` is left false.
    void gather(const Camera& camera, const Texture* map, const Program* program, float factor, float units,
                const std::vector<std::shared_ptr<MeshActor>>& casters);
};

} // namespace nolvar
