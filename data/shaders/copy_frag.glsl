#version 330 core
// Copies a picture onto the target; the downsampling steps of the blur chain
// (full to half to quarter size). At exactly half the size every target pixel
// centre falls on the corner of four source texels, so the bilinear tap
// averages them: a 2x2 box filter for the price of one sample.
//   colorSampler: the picture.

uniform sampler2D colorSampler;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

void main()
{
    fragColor = texture(colorSampler, texCoord);
}
