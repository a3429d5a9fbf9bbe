#version 330 core
// Bright pass of the bloom chain, keyed on luma: keeps only the light above a
// threshold and passes it on in the pixel's own colour. The cut has a soft
// knee (a quadratic blend from threshold - knee to threshold + knee), so
// highlights grow into the bloom gradually instead of popping in.
//   colorSampler: the scene picture.

#include "post-common.glsl"

uniform sampler2D colorSampler;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

const float threshold = 0.6; // luma where the bloom starts to take light
const float knee = 0.2;      // half width of the soft blend around it

// Light above the threshold: 0 below threshold - knee, (x - threshold) above
// threshold + knee, and a parabola between that meets both with equal slope.
float softExcess(float x)
{
    float inKnee = clamp(x - threshold + knee, 0.0, 2.0 * knee);
    return max(inKnee * inKnee / (4.0 * knee), x - threshold);
}

void main()
{
    vec3 rgb = texture(colorSampler, texCoord).rgb;
    float y = luma(rgb);
    float keep = softExcess(y) / max(y, 1e-4);
    fragColor = vec4(rgb * keep, 1.0);
}
