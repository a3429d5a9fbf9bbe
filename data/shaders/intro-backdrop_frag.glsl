#version 330 core
// The intro's backdrop, drawn over the whole picture before the mosaics:
// the sky of intro-sky.glsl along each pixel's view ray, with slow clouds
// of light drifting through the haze so that the space behind the tiles
// has depth and structure as the camera swings round. The clouds are two
// reads of the periodic noise texture on a layer wrapped round the camera
// (the ray's horizontal part over its height above a point below the eye,
// continuous in every direction) and fade out towards the zenith and the
// nadir. Written for the software renderer: no inverse trigonometry and no
// pow per pixel.
//   noiseSampler: the 512 x 512 periodic noise texture (red, about -1..1,
//                 8 cells across).
//   time:         seconds of the sequence.

#include "post-common.glsl"
#include "intro-sky.glsl"

uniform sampler2D noiseSampler;
uniform float time;

in vec3 viewRay; // world space, from intro-backdrop_vert.glsl

out vec4 fragColor;

// Clouds 0..1 along the unit direction `d`: two octaves, each drifting its
// own way.
float clouds(vec3 d)
{
    vec2 layer = d.xz / (d.y + 1.6);
    float broad = texture(noiseSampler, layer * 0.9 + vec2(0.004 * time, 0.0)).r;
    float fine = texture(noiseSampler, layer * 2.3 + vec2(-0.007 * time, 0.37)).r;
    float n = broad + 0.45 * fine;
    return smoothstep(-0.15, 0.9, n) * (1.0 - smoothstep(0.55, 0.9, abs(d.y)));
}

void main()
{
    vec3 direction = normalize(viewRay);
    float cloud = clouds(direction);
    vec3 color = introSky(direction) * (0.55 + 1.1 * cloud) + vec3(0.012, 0.022, 0.030) * cloud;
    fragColor = vec4(color + ditherOffset(gl_FragCoord.xy), 1.0);
}
