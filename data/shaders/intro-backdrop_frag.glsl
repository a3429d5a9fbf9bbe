#version 330 core
// The intro's backdrop, drawn round the mosaics over the rest of the picture:
// the sky the vertex stage worked out, with slow clouds of light drifting
// through its haze, so that the space behind the tiles has depth and
// structure as the camera swings round. The clouds are two octaves of the
// periodic noise, each drifting its own way, read at the texture's one
// level (an explicit level 0 is what an implicit read returns there,
// without a level of detail worked out per pixel).
//   noiseSampler: the 512 x 512 periodic noise texture (red, about -1..1,
//                 8 cells across).

#include "post-common.glsl"

uniform sampler2D noiseSampler;

in vec3 skyColor;    // from intro-backdrop_vert.glsl
in vec4 cloudCoords;
in float cloudFade;

out vec4 fragColor;

void main()
{
    float broad = textureLod(noiseSampler, cloudCoords.xy, 0.0).r;
    float fine = textureLod(noiseSampler, cloudCoords.zw, 0.0).r;
    float cloud = smoothstep(-0.15, 0.9, broad + 0.45 * fine) * cloudFade;
    vec3 color = skyColor * (0.55 + 1.1 * cloud) + vec3(0.012, 0.022, 0.030) * cloud;
    fragColor = vec4(color + ditherOffset(gl_FragCoord.xy), 1.0);
}
