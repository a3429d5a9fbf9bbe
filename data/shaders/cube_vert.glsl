#version 330 core
// Vertex stage of the cubes scene's instanced cubes ("cube"): one rounded
// cube per instance, placed by the instance's matrix (attributes 4-7, its
// columns) and tinted by the instance's colour (attribute 8). Hands the
// fragment stage the eye-space position and normal.

layout(location = 0) in vec4 inPosition;       // model space, w ignored (taken as 1)
layout(location = 1) in vec4 inNormal;         // model space, w ignored
layout(location = 4) in vec4 inInstanceColumn0; // instance to world, column 0
layout(location = 5) in vec4 inInstanceColumn1;
layout(location = 6) in vec4 inInstanceColumn2;
layout(location = 7) in vec4 inInstanceColumn3;
layout(location = 8) in vec4 inInstanceColor;  // linear RGBA

uniform mat4 viewMatrix; // world to eye, rigid
uniform mat4 projMatrix; // eye to clip

out vec3 eyePosition;
out vec3 eyeNormal;
out vec4 instanceColor;

void main()
{
    // Two matrix-vector products per vertex rather than one matrix product:
    // vertex work is what 2000 instances cost on a software renderer.
    mat4 instanceToWorld = mat4(inInstanceColumn0, inInstanceColumn1, inInstanceColumn2, inInstanceColumn3);
    vec4 eye = viewMatrix * (instanceToWorld * vec4(inPosition.xyz, 1.0));
    eyePosition = eye.xyz;
    // Instances are turned and moved, never scaled: the upper 3 x 3 of each
    // matrix carries normals as it carries directions.
    eyeNormal = mat3(viewMatrix) * (mat3(instanceToWorld) * inNormal.xyz);
    instanceColor = inInstanceColor;
    gl_Position = projMatrix * eye;
}
