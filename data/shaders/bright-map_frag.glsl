#version 330 core
// Bright pass of the bloom chain, per channel: each colour channel keeps only
// its own light above a threshold, with a soft knee (a quadratic blend from
// threshold - knee to threshold + knee). Saturated colours bloom in their own
// hue even when their luma is low, unlike the luma-keyed pass.
//   colorSampler: the scene picture.

uniform sampler2D colorSampler;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

const float threshold = 0.7; // channel value where the bloom starts to take light
const float knee = 0.2;      // half width of the soft blend around it

// Light above the threshold, per channel: 0 below threshold - knee,
// (x - threshold) above threshold + knee, a matching parabola between.
vec3 softExcess(vec3 x)
{
    vec3 inKnee = clamp(x - threshold + knee, 0.0, 2.0 * knee);
    return max(inKnee * inKnee / (4.0 * knee), x - threshold);
}

void main()
{
    vec3 rgb = texture(colorSampler, texCoord).rgb;
    fragColor = vec4(softExcess(rgb), 1.0);
}
