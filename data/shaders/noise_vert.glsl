#version 330 core
// Vertex stage of the "noise" program: the surrounding volume (a cube seen
// from inside) painted with moving noise. Hands the fragment stage the
// model-space position, which the noise is laid out on, so the pattern
// scales with the volume whatever node carries it. The clip position comes
// from the renderer's shared expression, so the program can also take part
// in the forward renderer's GL_EQUAL light passes.

#include "renderer-position.glsl"

out vec3 modelPosition;

void main()
{
    modelPosition = inPosition.xyz;
    gl_Position = rendererClipPosition();
}
