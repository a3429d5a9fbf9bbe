// Actor transforms and the stand-alone draw of a mesh actor.
#include "engine/scene/Actor.h"

#include "engine/gpu/Mesh.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/ShaderInterface.h"
#include "engine/scene/Effect.h"

#include <glm/gtc/type_ptr.hpp>

namespace nolvar {
namespace {

void setMatrix(Program& program, const char* name, const glm::mat4& matrix)
{
    glUniformMatrix4fv(program.getUniformLocation(name), 1, GL_FALSE, glm::value_ptr(matrix));
}

void bindMaterialTextures(Program& program, const Material& material)
{
    GLint unit = 0;
    for (const auto& [samplerName, texture] : material.textures) {
        Texture::setActiveUnit(GL_TEXTURE0 + unit);
        texture->bind();
        glUniform1i(program.getUniformLocation(samplerName.c_str()), unit);
        ++unit;
    }
}

} // namespace

void Actor::updateMatrices(const glm::mat4& view, const glm::mat4& proj)
{
    worldViewMatrix = view * node->worldMatrix;
    worldViewProjMatrix = proj * worldViewMatrix;
}

void MeshActor::draw(const glm::mat4& view, const glm::mat4& proj)
{
    const glm::mat4& world = node->worldMatrix;
    const glm::mat4 worldView = view * world;
    effect->bind();
    Program& program = *effect->program;
    setMatrix(program, uniform::worldMatrix, world);
    setMatrix(program, uniform::viewMatrix, view);
    setMatrix(program, uniform::projMatrix, proj);
    setMatrix(program, uniform::worldViewMatrix, worldView);
    setMatrix(program, uniform::worldViewProjMatrix, proj * worldView);
    if (mesh->material)
        bindMaterialTextures(program, *mesh->material);
    mesh->draw();
    effect->unbind();
}

} // namespace nolvar
