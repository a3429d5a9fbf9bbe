// The one table of names that C++ and GLSL share: vertex attribute locations
// of every mesh and the uniform names that the engine sets on any program.
// Shaders declare `layout(location = N)` with these numbers.
#pragma once

#include <GL/glew.h>

#include <string_view>

namespace nolvar {

// Vertex attribute locations; indices are 32-bit unsigned.
enum AttributeLocation : GLuint {
    AttribPosition = 0, // 4 floats
    AttribNormal = 1,   // 4 floats
    AttribTangent = 2,  // 4 floats
    AttribColor = 3,    // 4 floats
    AttribTexCoord = 4, // 2 floats
};

// Transform uniforms (mat4, column-major, column vectors).
namespace uniform {
inline constexpr const char* worldMatrix = "worldMatrix";
inline constexpr const char* viewMatrix = "viewMatrix";
inline constexpr const char* projMatrix = "projMatrix";
inline constexpr const char* worldViewMatrix = "worldViewMatrix";
inline constexpr const char* worldViewProjMatrix = "worldViewProjMatrix";

// Material members.
inline constexpr const char* materialEmissive = "uMaterial.emissive";
inline constexpr const char* materialAmbient = "uMaterial.ambient";
inline constexpr const char* materialDiffuse = "uMaterial.diffuse";
inline constexpr const char* materialSpecular = "uMaterial.specular";
inline constexpr const char* materialShininess = "uMaterial.shininess";
inline constexpr const char* materialOpacity = "uMaterial.opacity";

// Material texture samplers, by the role the FBX import gives each texture.
inline constexpr const char* diffuseSampler = "diffuseSampler";
inline constexpr const char* normalSampler = "normalSampler";
inline constexpr const char* specularSampler = "specularSampler";

// The material struct uniform the renderer fills, and its member suffixes
// (`Material::apply` joins a prefix with these).
inline constexpr const char* materialPrefix = "uMaterial";
namespace materialMember {
inline constexpr const char* emissive = ".emissive";
inline constexpr const char* ambient = ".ambient";
inline constexpr const char* diffuse = ".diffuse";
inline constexpr const char* specular = ".specular";
inline constexpr const char* shininess = ".shininess";
inline constexpr const char* opacity = ".opacity";
} // namespace materialMember

// The light struct uniform of the light passes, and the member suffixes
// `Light::setUniforms` joins to a prefix.
inline constexpr const char* lightPrefix = "uLight";
namespace lightMember {
inline constexpr const char* position = ".position";   // vec3, eye space
inline constexpr const char* direction = ".direction"; // vec3, eye space, not normalised
inline constexpr const char* color = ".color";
inline constexpr const char* intensity = ".intensity";
inline constexpr const char* decay = ".decay";
inline constexpr const char* innerAngleCos = ".innerAngleCos";
inline constexpr const char* outerAngleCos = ".outerAngleCos";
} // namespace lightMember

// What the forward renderer's light passes also set.
inline constexpr const char* nearPlane = "uNearPlane"; // float, camera zNear, world units
inline constexpr const char* farPlane = "uFarPlane";   // float, camera zFar, world units
inline constexpr const char* lightViewMatrix = "lightViewMatrix"; // mat4, world to light eye
inline constexpr const char* lightProjMatrix = "lightProjMatrix"; // mat4, light eye to light clip
inline constexpr const char* lightMatrix = "lightMatrix";         // mat4, lightProjMatrix · lightViewMatrix
inline constexpr const char* shadowSampler = "shadowSampler";     // sampler2DShadow
inline constexpr const char* cookieSampler = "cookieSampler";     // sampler2D
inline constexpr const char* rcpShadowSize = "uRcpShadowSize";    // float, 1 / shadow map size in texels
} // namespace uniform

// True for the names above and the members of the material and light
// structs: the engine sends them to every program it draws with, and a
// program that does not use one is not at fault.
inline bool isSharedUniformName(std::string_view name)
{
    using namespace std::string_view_literals;
    static constexpr std::string_view names[] = {
        uniform::worldMatrix, uniform::viewMatrix, uniform::projMatrix, uniform::worldViewMatrix,
        uniform::worldViewProjMatrix, uniform::diffuseSampler, uniform::normalSampler, uniform::specularSampler,
        uniform::nearPlane, uniform::farPlane, uniform::lightViewMatrix, uniform::lightProjMatrix,
        uniform::lightMatrix, uniform::shadowSampler, uniform::cookieSampler, uniform::rcpShadowSize,
    };
    for (std::string_view shared : names)
        if (name == shared)
            return true;
    auto isMemberOf = [name](std::string_view prefix) {
        return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix && name[prefix.size()] == '.';
    };
    return isMemberOf(uniform::materialPrefix) || isMemberOf(uniform::lightPrefix);
}

} // namespace nolvar
