// Binding an effect: render state, program, uniforms and textures on
// consecutive units; unbinding returns to the default state.
#include "engine/scene/Effect.h"

#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "engine/gpu/Uniform.h"

namespace nolvar {

void Effect::setTexture(const char* name, std::shared_ptr<Texture> texture)
{
    if (texture)
        textures[name] = std::move(texture);
    else
        textures.erase(name);
}

void Effect::addUniform(std::shared_ptr<Uniform> uniform)
{
    // The name is read before the move, because `uniform` is empty afterwards.
    const char* name = uniform->name;
    uniforms[name] = std::move(uniform);
}

bool Effect::usable() const
{
    return program && program->linked;
}

void Effect::bind()
{
    RenderState::apply(state);
    program->bind();
    for (const auto& entry : uniforms)
        entry.second->apply(program);
    // Units follow the map's key order, which is the order of the name pointers, not of their
    // text.
    int unit = 0;
    for (const auto& [name, texture] : textures) {
        Texture::setActiveUnit(GL_TEXTURE0 + unit);
        texture->bind();
        program->setUniform(name, unit);
        ++unit;
    }
    // Runs last so an override sees, and may change, everything bound above.
    onBind();
}

void Effect::unbind()
{
    RenderState::apply(RenderState{});
    Program::unbind();
    // Walks the same map in the same order as bind, so each texture is unbound from the unit it
    // was bound to, as long as the map is unchanged in between.
    GLint unit = 0;
    for (const auto& entry : textures) {
        Texture::setActiveUnit(GL_TEXTURE0 + unit);
        entry.second->unbind();
        ++unit;
    }
}

} // namespace nolvar
