#version 330 core
// Vertex stage of the forward renderer's unlit and light passes. Hands the
// fragment stage the eye-space position and normal (and tangent with
// USE_NORMAL_MAP), the texture coordinates and, for lights with a shadow
// map or a cookie, the world-space position and normal that the fragment
// stage projects into the light's view.
//
// Defines: USE_NORMAL_MAP, USE_SHADOW_MAP, USE_COOKIE_MAP.

#include "renderer-position.glsl"

layout(location = 1) in vec4 inNormal;  // model space, w ignored
layout(location = 2) in vec4 inTangent; // model space; w < 0 mirrors the bitangent
layout(location = 4) in vec2 inTexCoord;

uniform mat4 worldMatrix;     // model to world
uniform mat4 worldViewMatrix; // model to eye

out vec3 eyePosition;
out vec3 eyeNormal;
out vec2 texCoord;
#ifdef USE_NORMAL_MAP
out vec4 eyeTangent; // xyz direction, w handedness (+1 or -1)
#endif
#if defined(USE_SHADOW_MAP) || defined(USE_COOKIE_MAP)
out vec3 worldPosition;
out vec3 worldNormal;
#endif

void main()
{
    vec4 position = vec4(inPosition.xyz, 1.0);
    // Normals follow the inverse transpose, so non-uniform scaling keeps
    // them perpendicular to the surface.
    mat3 eyeNormalMatrix = transpose(inverse(mat3(worldViewMatrix)));
    eyePosition = (worldViewMatrix * position).xyz;
    eyeNormal = eyeNormalMatrix * inNormal.xyz;
    texCoord = inTexCoord;
#ifdef USE_NORMAL_MAP
    eyeTangent = vec4(mat3(worldViewMatrix) * inTangent.xyz, inTangent.w < 0.0 ? -1.0 : 1.0);
#endif
#if defined(USE_SHADOW_MAP) || defined(USE_COOKIE_MAP)
    worldPosition = (worldMatrix * position).xyz;
    worldNormal = transpose(inverse(mat3(worldMatrix))) * inNormal.xyz;
#endif
    gl_Position = rendererClipPosition();
}
