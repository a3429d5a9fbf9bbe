#version 330 core
// Fragment stage of the particle text clouds: the sprite image, read at
// gl_PointCoord, tinted with the particle's colour and opacity, for alpha
// blending.
//   colorSampler: the sprite (white with a soft round alpha).

uniform sampler2D colorSampler;

in vec4 spriteColor;

layout(location = 0) out vec4 fragColor;

// Sprites are one or two pixels wide on screen, where the mipmaps average
// the soft disc down to a quarter of its peak opacity; the boost gives them
// back a solid core (larger sprites just get a harder edge).
const float opacityBoost = 2.5;

void main()
{
    vec4 sprite = texture(colorSampler, gl_PointCoord);
    fragColor = vec4(sprite.rgb * spriteColor.rgb, min(sprite.a * opacityBoost, 1.0) * spriteColor.a);
}
