#version 330 core
// The intro's backdrop, drawn over the whole picture before the mosaics:
// the sky of intro-sky.glsl along each pixel's view ray, with slow clouds
// of light drifting through the haze so that the space behind the tiles
// has depth and structure as the camera swings round. The clouds are two
// reads of the periodic noise texture laid around the vertical axis (a
// whole number of periods per turn, so there is no seam) and fade out
// towards the zenith and nadir, where that mapping would pinch.
//   inverseViewProjMatrix: clip to world, of the intro camera.
//   noiseSampler:          the 512 x 512 periodic noise texture (red, about
//                          -1..1, 8 cells across).
//   time:                  seconds of the sequence.

#include "post-common.glsl"
#include "intro-sky.glsl"

uniform mat4 inverseViewProjMatrix;
uniform sampler2D noiseSampler;
uniform float time;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

const float pi = 3.14159265;

// Clouds 0..1 along `d`: two octaves, each drifting its own way.
float clouds(vec3 d)
{
    vec2 around = vec2(atan(d.z, d.x) / (2.0 * pi), asin(clamp(d.y, -1.0, 1.0)) / pi);
    float broad = texture(noiseSampler, around * vec2(2.0, 1.6) + vec2(0.004 * time, 0.0)).r;
    float fine = texture(noiseSampler, around * vec2(5.0, 4.0) + vec2(-0.007 * time, 0.37)).r;
    float n = broad + 0.45 * fine;
    return smoothstep(-0.15, 0.9, n) * (1.0 - smoothstep(0.55, 0.9, abs(d.y)));
}

void main()
{
    vec4 far = inverseViewProjMatrix * vec4(texCoord * 2.0 - 1.0, 1.0, 1.0);
    vec4 near = inverseViewProjMatrix * vec4(texCoord * 2.0 - 1.0, -1.0, 1.0);
    vec3 direction = normalize(far.xyz / far.w - near.xyz / near.w);
    vec3 sky = introSky(direction);
    float cloud = clouds(direction);
    vec3 color = sky * (0.55 + 1.1 * cloud) + vec3(0.012, 0.022, 0.030) * cloud;
    fragColor = vec4(color + ditherOffset(gl_FragCoord.xy), 1.0);
}
