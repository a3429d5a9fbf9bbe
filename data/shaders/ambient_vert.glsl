#version 330 core
// Vertex stage of the forward renderer's ambient pass: the position and the
// texture coordinates of the diffuse map.

#include "renderer-position.glsl"

layout(location = 4) in vec2 inTexCoord;

out vec2 texCoord;

void main()
{
    texCoord = inTexCoord;
    gl_Position = rendererClipPosition();
}
