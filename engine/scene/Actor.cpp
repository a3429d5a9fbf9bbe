// Actor transforms and the stand-alone draw of a mesh actor.
#include "engine/scene/Actor.h"

#include "engine/gpu/Mesh.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/ShaderInterface.h"
#include "engine/scene/Effect.h"

namespace nolvar {
namespace {

// Binds the material's textures in the map's order to units 0, 1, ... and points the sampler
// uniform named by each key at its unit; with two textures they land on units 0 and 1. Nothing
// here unbinds them.
void bindMaterialTextures(Program& program, const Material& material)
{
    int unit = 0;
    for (const auto& [samplerName, texture] : material.textures) {
        Texture::setActiveUnit(GL_TEXTURE0 + unit);
        texture->bind();
        program.setUniform(samplerName.c_str(), unit);
        ++unit;
    }
}

} // namespace

void Actor::updateMatrices(const glm::mat4& view, const glm::mat4& proj)
{
    // Reads the node's current world matrix, so node matrices must be up to date first; the
    // renderer's light passes read these cached products instead of recomputing them.
    worldViewMatrix = view * node->worldMatrix;
    worldViewProjMatrix = proj * worldViewMatrix;
}

void MeshActor::draw(const glm::mat4& view, const glm::mat4& proj)
{
    // An effect without a linked program draws nothing; `effect` itself must be non-null, as it is
    // dereferenced before any check.
    if (!effect->usable())
        return;
    const glm::mat4& world = node->worldMatrix;
    const glm::mat4 worldView = view * world;
    effect->bind();
    Program& program = *effect->program;
    program.setUniform(uniform::worldMatrix, world);
    program.setUniform(uniform::viewMatrix, view);
    program.setUniform(uniform::projMatrix, proj);
    program.setUniform(uniform::worldViewMatrix, worldView);
    program.setUniform(uniform::worldViewProjMatrix, proj * worldView);
    if (mesh->material)
        bindMaterialTextures(program, *mesh->material);
    mesh->draw();
    effect->unbind();
}

} // namespace nolvar
