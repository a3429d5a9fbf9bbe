#version 330 core
// Copies a picture onto the target: the copy pass of every sequence and the
// upscale of half-resolution scenes.
//   tex0: the picture; sampled bilinearly, so a picture of the target's size
//         is copied texel for texel and a smaller one is stretched smoothly.

uniform sampler2D tex0;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

void main()
{
    fragColor = texture(tex0, texCoord);
}
