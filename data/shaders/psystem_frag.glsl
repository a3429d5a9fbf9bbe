#version 330 core
// Fragment stage of the particle sprites: the sprite picture times the
// particle's colour (already lit by the vertex stage where lighting is on).
//   colorSampler: the sprite picture (RGBA), read at gl_PointCoord.

uniform sampler2D colorSampler;

in vec4 spriteColor;

out vec4 fragColor;

void main()
{
    fragColor = texture(colorSampler, gl_PointCoord) * spriteColor;
}
