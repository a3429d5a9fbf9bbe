#version 330 core
// Vertex stage of the forward renderer's depth pre-pass and shadow-map
// passes: the position only.

#include "renderer-position.glsl"

void main()
{
    gl_Position = rendererClipPosition();
}
