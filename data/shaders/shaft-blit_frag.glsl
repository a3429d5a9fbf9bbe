#version 330 core
// The burn scene's composite ("shaft-blit"): the lit picture with the light
// shafts added over it. The shafts come at half the picture's size and
// carry the fine grain of their marching offsets; four bilinear taps half a
// shaft texel around each pixel blend a 3 x 3 tent of shaft texels, which
// smooths the grain away while keeping the shafts' edges. The shafts s are
// added as 1 - (1 - c) exp(-s): c + s where both are faint, approaching
// white without ever clipping, and leaving white (the glowing screen) white.
//   colorSampler: the lit picture
//   shaftSampler: the shafts, linear RGB (unbounded)

#include "post-common.glsl"

uniform sampler2D colorSampler;
uniform sampler2D shaftSampler;

in vec2 texCoord; // 0..1 across the viewport

layout(location = 0) out vec4 fragColor;

vec3 shaftsAt(vec2 uv)
{
    vec2 offset = 0.5 / vec2(textureSize(shaftSampler, 0));
    vec3 sum = texture(shaftSampler, uv + vec2(-offset.x, -offset.y)).rgb;
    sum += texture(shaftSampler, uv + vec2(offset.x, -offset.y)).rgb;
    sum += texture(shaftSampler, uv + vec2(-offset.x, offset.y)).rgb;
    sum += texture(shaftSampler, uv + vec2(offset.x, offset.y)).rgb;
    return sum * 0.25;
}

void main()
{
    vec3 color = texture(colorSampler, texCoord).rgb;
    vec3 lit = 1.0 - (1.0 - color) * exp(-shaftsAt(texCoord));
    fragColor = vec4(lit + ditherOffset(gl_FragCoord.xy), 1.0);
}
