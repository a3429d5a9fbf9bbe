#version 330 core
// Vertex stage of the particle sprites ("psystem"): one point per particle,
// moved into eye space. Positions are world positions (the particle systems
// have no model matrix), so "worldViewMatrix" is the camera's view.
//   inPosition: world position (x, y, z, 1).
//   inColor:    RGBA; a particle whose alpha reaches 0 is not drawn.

layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inColor;

uniform mat4 worldViewMatrix; // world to eye

out vec4 vertexColor;

void main()
{
    vertexColor = inColor;
    gl_Position = worldViewMatrix * vec4(inPosition.xyz, 1.0); // eye space; the geometry stage projects
}
