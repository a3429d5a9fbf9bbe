#version 330 core
// Last step of the bloom chain: lays the blurred bright light over the scene.
// The light is added as exposure, 1 - (1 - scene) * exp(-strength * bloom), so
// weak glows add almost linearly while strong ones saturate smoothly towards
// white instead of clipping into flat patches. Strength 0 leaves the scene as
// it is.
//   colorSampler_0: the scene picture (full size).
//   colorSampler_1: the blurred bright light (quarter size, upsampled
//                   bilinearly here; its blur makes that smooth).
//   strength:       how much light the bloom adds; 2 to 3 is a strong glow.

#include "post-common.glsl"

uniform sampler2D colorSampler_0;
uniform sampler2D colorSampler_1;
uniform float strength;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

void main()
{
    vec4 scene = texture(colorSampler_0, texCoord);
    vec3 bloom = texture(colorSampler_1, clampToTexels(colorSampler_1, texCoord)).rgb;
    vec3 lit = 1.0 - (1.0 - clamp(scene.rgb, 0.0, 1.0)) * exp(-max(strength, 0.0) * bloom);
    fragColor = vec4(lit + ditherOffset(gl_FragCoord.xy), scene.a);
}
