// The patches of the lamp's distance cube that moving meshes may have
// changed since the last frame, and the redraw limited to them.
#include "scenes/LampCubeDamage.h"

#include "engine/gpu/Buffer.h"
#include "engine/gpu/Geometry.h"
#include "engine/gpu/Mesh.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Culler.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace {

int vertexSerialOf(const nolvar::MeshActor& actor)
{
    const auto& buffer = actor.mesh->geometry->positionBuffer;
    return buffer ? buffer->serial : 0;
}

} // namespace

// GL samples a cube map's face with the coordinates of its table of major
// axes; each view below puts a direction on the pixel whose texel that table
// picks (for +Y: s follows +x, t follows +z, so up is +z).
const std::array<CubeFace, 6> cubeFaces = {{
    {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    {{-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
    {{0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},
    {{0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}},
}};

const nolvar::Geometry& boundedGeometry(const nolvar::MeshActor& actor)
{
    nolvar::Geometry& geometry = *actor.mesh->geometry;
    if (geometry.positionBuffer && geometry.positionBuffer->serial != geometry.boundsSerial)
        geometry.updateBounds();
    return geometry;
}

glm::mat4 cubeFaceView(const glm::vec3& eye, int face)
{
    return glm::lookAt(eye, eye + cubeFaces[face].direction, cubeFaces[face].up);
}

glm::mat4 cubeFaceProjection(float near, float range)
{
    return glm::perspective(glm::radians(90.0f), 1.0f, near, range);
}

void TexelRect::add(const TexelRect& other)
{
    if (other.empty())
        return;
    if (empty()) {
        *this = other;
        return;
    }
    x0 = std::min(x0, other.x0);
    y0 = std::min(y0, other.y0);
    x1 = std::max(x1, other.x1);
    y1 = std::max(y1, other.y1);
}

LampCubeDamage::Rects LampCubeDamage::everything() const
{
    Rects rects;
    rects.fill({0, 0, faceSize, faceSize});
    return rects;
}

// The box's corners projected into the face bound what it can cover, as
// long as all of them lie in front of the lamp; a box reaching behind it
// may cover the whole face. One texel more on each side covers every pixel
// whose centre the box's triangles can reach.
TexelRect LampCubeDamage::footprint(const nolvar::MeshActor& actor, const glm::mat4& world, int face) const
{
    const nolvar::Geometry& geometry = boundedGeometry(actor);
    const glm::mat4 toClip = cubeFaceProjection(near, range) * cubeFaceView(lamp, face) * world;
    if (!nolvar::boxMayBeVisible(toClip, geometry.boundsMin, geometry.boundsMax))
        return {};
    glm::vec2 low(1.0f);
    glm::vec2 high(-1.0f);
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 point((corner & 1) ? geometry.boundsMax.x : geometry.boundsMin.x,
                              (corner & 2) ? geometry.boundsMax.y : geometry.boundsMin.y,
                              (corner & 4) ? geometry.boundsMax.z : geometry.boundsMin.z);
        const glm::vec4 clip = toClip * glm::vec4(point, 1.0f);
        if (clip.w <= 1e-6f)
            return {0, 0, faceSize, faceSize};
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        low = glm::min(low, ndc);
        high = glm::max(high, ndc);
    }
    auto texel = [this](float ndc) { return (std::clamp(ndc, -1.0f, 1.0f) + 1.0f) * 0.5f * faceSize; };
    TexelRect rect{static_cast<int>(std::floor(texel(low.x))) - 1, static_cast<int>(std::floor(texel(low.y))) - 1,
                   static_cast<int>(std::ceil(texel(high.x))) + 1, static_cast<int>(std::ceil(texel(high.y))) + 1};
    rect.x0 = std::max(rect.x0, 0);
    rect.y0 = std::max(rect.y0, 0);
    rect.x1 = std::min(rect.x1, faceSize);
    rect.y1 = std::min(rect.y1, faceSize);
    return rect;
}

LampCubeDamage::Rects LampCubeDamage::update(const glm::vec3& newLamp, float newRange,
                                             const std::vector<std::shared_ptr<nolvar::MeshActor>>& newActors)
{
    bool sameActors = newActors.size() == actors.size();
    for (size_t i = 0; sameActors && i < newActors.size(); ++i)
        sameActors = newActors[i].get() == actors[i].actor;
    if (!drawn || newLamp != lamp || newRange != range || !sameActors) {
        drawn = true;
        lamp = newLamp;
        range = newRange;
        actors.clear();
        for (const auto& actor : newActors)
            actors.push_back({actor.get(), actor->node->worldMatrix, vertexSerialOf(*actor)});
        return everything();
    }
    Rects rects;
    for (size_t i = 0; i < newActors.size(); ++i) {
        const nolvar::MeshActor& actor = *newActors[i];
        Drawn& before = actors[i];
        const glm::mat4& world = actor.node->worldMatrix;
        if (vertexSerialOf(actor) != before.vertexSerial) {
            // New vertices may lie anywhere: draw every face whole.
            before.vertexSerial = vertexSerialOf(actor);
            before.world = world;
            rects = everything();
            continue;
        }
        if (world == before.world)
            continue;
        for (int face = 0; face < 6; ++face) {
            rects[face].add(footprint(actor, before.world, face));
            rects[face].add(footprint(actor, world, face));
        }
        before.world = world;
    }
    return rects;
}
