// A surface description: a name, textures by sampler uniform name, and the
// colour parameters that `apply` sends to a program. The renderer binds the
// textures itself, by their sampler names.
#pragma once

#include "engine/gpu/Texture.h"

#include <glm/vec3.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace nolvar {

class Program;

struct Material {
    std::string name;
    // Sampler uniform name ("diffuseSampler", "normalSampler", ...) -> texture.
    std::map<std::string, std::shared_ptr<Texture>> textures;
    glm::vec3 emissive{0.0f};     // linear RGB
    glm::vec3 ambient{0.0f};      // linear RGB
    glm::vec3 diffuse{0.64f};     // linear RGB
    glm::vec3 specular{0.5f};     // linear RGB
    float shininess = 50.0f;      // specular exponent
    float opacity = 1.0f;         // 0 transparent .. 1 opaque

    explicit Material(std::string name) : name(std::move(name)) {}

    // Sets prefix + ".emissive", ".ambient", ".diffuse", ".specular",
    // ".shininess" and ".opacity" on `program`, which the caller has bound;
    // members the program lacks are skipped by GL (location -1). The shared
    // prefix "uMaterial" uses the names of the shared table as they are.
    void apply(Program& program, const std::string& prefix = "uMaterial") const;

    // What a mesh without a material is drawn with: white, matte, opaque,
    // emitting nothing, with no ambient colour.
    static const Material& none();
};

} // namespace nolvar
