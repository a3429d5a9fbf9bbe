// Everything needed to draw with one shader program: the program, its render
// state, named textures bound to consecutive texture units and uniform
// objects applied on every bind. Texture and uniform names are keyed by the
// address of the name string (callers pass literals), not by its text.
#pragma once

#include "engine/scene/RenderState.h"

#include <map>
#include <memory>

namespace nolvar {

class Program;
class Texture;
class Uniform;

class Effect {
public:
    std::shared_ptr<Program> program;
    RenderState state; // callers change fields directly
    std::map<const char*, std::shared_ptr<Texture>> textures; // sampler name -> texture, bound to units 0, 1, ... in key order
    std::map<const char*, std::shared_ptr<Uniform>> uniforms; // uniform name -> value, applied in key order

    explicit Effect(std::shared_ptr<Program> program) : program(std::move(program)) {}
    virtual ~Effect() = default;

    // False when the program is missing or did not link: such an effect
    // draws nothing (the failure was reported when the program was built).
    bool usable() const;

    // An empty texture removes the entry of `name`; otherwise the entry is
    // created or replaced.
    void setTexture(const char* name, std::shared_ptr<Texture> texture);

    // Stores `uniform` under its name, replacing an entry with the same name.
    void addUniform(std::shared_ptr<Uniform> uniform);

    // Applies the state, binds the program, applies the uniforms, binds the
    // textures to units 0, 1, ... setting each sampler to its unit, then
    // calls onBind().
    void bind();

    // Applies the default state (depth test off), unbinds the program and
    // unbinds the textures from their units.
    void unbind();

protected:
    // Called at the end of bind(); does nothing here.
    virtual void onBind() {}
};

} // namespace nolvar
