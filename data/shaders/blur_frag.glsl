#version 330 core
// One axis of a separable Gaussian blur (sigma 2 texels, 13 texels wide);
// the blur chain runs it horizontally, then vertically, at quarter size.
// Neighbouring texel pairs are read with one bilinear tap placed between
// them at the ratio of their weights, so 7 taps give all 13 weights.
//   colorSampler: the picture to blur.
//   scale:        one texel step along the blur axis, in texture coordinates:
//                 (1 / width, 0) or (0, 1 / height).

#include "post-common.glsl"

uniform sampler2D colorSampler;
uniform vec2 scale;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

// Weight of the centre texel, then of each side's texel pairs (1,2), (3,4),
// (5,6), with the offsets (in texels) where their bilinear taps go. The
// weights sum to 1, so the blur keeps the picture's total light.
const float centreWeight = 0.19967563;
const vec3 pairWeights = vec3(0.29732251, 0.09184834, 0.01099133);
const vec3 pairOffsets = vec3(1.40733340, 3.29421497, 5.20181322);

vec4 tap(vec2 uv)
{
    return texture(colorSampler, clampToTexels(colorSampler, uv));
}

void main()
{
    vec4 sum = texture(colorSampler, texCoord) * centreWeight;
    for (int i = 0; i < 3; ++i) {
        vec2 offset = scale * pairOffsets[i];
        sum += (tap(texCoord + offset) + tap(texCoord - offset)) * pairWeights[i];
    }
    fragColor = sum + ditherOffset(gl_FragCoord.xy);
}
