#version 330 core
// Fragment stage of the sky box ("cubemap"): the sky in the direction of the
// pixel, from the cube map "envSampler".

#include "post-common.glsl"

uniform samplerCube envSampler;

in vec3 skyDirection; // world space, not normalised

layout(location = 0) out vec4 fragColor;

void main()
{
    vec3 sky = texture(envSampler, skyDirection).rgb;
    fragColor = vec4(sky + ditherOffset(gl_FragCoord.xy), 1.0);
}
