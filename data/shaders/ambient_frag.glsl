#version 330 core
// Fragment stage of the forward renderer's ambient pass: lays down what a
// surface shows before any light reaches it, the material's emissive colour
// plus its ambient colour times the diffuse map (white when the material has
// none), with the material's opacity in alpha. The light passes add onto it.

#include "post-common.glsl"

struct MaterialParameters {
    vec3 emissive;  // linear RGB
    vec3 ambient;   // linear RGB
    vec3 diffuse;   // linear RGB
    vec3 specular;  // linear RGB
    float shininess;
    float opacity;  // 0 transparent .. 1 opaque
};

uniform MaterialParameters uMaterial;
uniform sampler2D diffuseSampler;

in vec2 texCoord;

layout(location = 0) out vec4 fragColor;

void main()
{
    vec4 albedo = texture(diffuseSampler, texCoord);
    vec3 color = uMaterial.emissive + uMaterial.ambient * albedo.rgb;
    fragColor = vec4(color + ditherOffset(gl_FragCoord.xy), uMaterial.opacity * albedo.a);
}
