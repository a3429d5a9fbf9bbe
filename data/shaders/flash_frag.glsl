#version 330 core
// Copies a picture and lays a flash of light over it; usable as the copy pass
// of a sequence (it reads the same "tex0"). With "flashColor" left unset its
// alpha is 0 and the pass is a plain copy.
//   tex0:       the picture.
//   flashColor: rgb = colour of the flash, a = its strength 0..1 (1 covers
//               the picture completely).

uniform sampler2D tex0;
uniform vec4 flashColor;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

void main()
{
    vec4 picture = texture(tex0, texCoord);
    float strength = clamp(flashColor.a, 0.0, 1.0);
    fragColor = vec4(mix(picture.rgb, flashColor.rgb, strength), picture.a);
}
