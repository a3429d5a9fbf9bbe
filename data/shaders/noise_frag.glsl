#version 330 core
// Fragment stage of the "noise" program: a nebula lit from above on the
// walls of the volume around a scene. The noise lives in the volume's model space, so it
// runs on across the cube's edges without a seam and scales with the
// volume whatever node carries it.
//
// Solid noise from the periodic 2D Perlin texture: the space is cut into
// slices one noise cell thick, each slice reads the texture at its own
// offset, and a point blends the two slices around it (smoothly), which
// varies as much across the slices as within them. Two octaves of that make
// the clouds, a coarser one warps them, and each octave drifts its own way
// with "time", so the clouds churn rather than slide. Six texture reads a
// pixel in all: bilinear reads of a float texture are what this costs on a
// software renderer. Dense parts turn from a dusky blue to violet, with
// teal filaments where the noise crosses its middle, and a soft light from
// above the volume's centre brightens its upper half, so the space reads as
// a lit room of haze rather than a void. The thinnest parts keep some light
// (luma about 0.05), and nothing passes a luma of about 0.3, so that a bloom
// pass leaves it alone and whatever is drawn in front reads clearly.
//   noiseSampler: the 512 x 512 periodic noise texture (red, about -1..1,
//                 8 noise cells across).
//   time:         seconds; 0 freezes the clouds.

#include "post-common.glsl"

uniform sampler2D noiseSampler;
uniform float time;

in vec3 modelPosition;

layout(location = 0) out vec4 fragColor;

const float cellsPerUnit = 5.0;            // noise cells per model unit in the first octave
const vec2 sliceOffset = vec2(0.371, 0.173); // texture offset from one slice to the next

// One octave's drift, noise cells per second.
const vec3 drift0 = vec3(0.031, 0.017, -0.023);
const vec3 drift1 = vec3(-0.047, 0.036, 0.029);

// Solid noise at `q` (noise cells), about -1..1.
float solidNoise(vec3 q)
{
    float slice = floor(q.z);
    float blend = q.z - slice;
    blend = blend * blend * (3.0 - 2.0 * blend);
    vec2 uv = q.xy * (1.0 / 8.0) + slice * sliceOffset;
    float below = texture(noiseSampler, uv).r;
    float above = texture(noiseSampler, uv + sliceOffset).r;
    return mix(below, above, blend);
}

// Two octaves, about -1..1, the finer one turned against the coarse one so
// their lattices never line up.
float fractalNoise(vec3 q)
{
    const mat3 turn = mat3(0.00, 0.80, 0.60, -0.80, 0.36, -0.48, -0.60, -0.48, 0.64);
    float sum = solidNoise(q + drift0 * time);
    q = turn * q * 2.03;
    sum += 0.5 * solidNoise(q + drift1 * time);
    return sum * (1.0 / 1.5);
}

void main()
{
    vec3 q = modelPosition * cellsPerUnit;
    // One coarse value bends the clouds along a fixed diagonal: two texture
    // reads where a warp of its own per axis would take four or six.
    float warp = solidNoise(q * 0.5 + vec3(3.1, 1.7, 5.3) - drift1 * time);
    float n = fractalNoise(q + warp * vec3(0.7, -0.5, 0.5));
    float density = smoothstep(-0.3, 0.7, n);
    float filament = (1.0 - smoothstep(0.0, 0.12, abs(n - 0.05))) * density;

    vec3 deep = vec3(0.036, 0.044, 0.090);
    vec3 blue = vec3(0.062, 0.085, 0.190);
    vec3 violet = vec3(0.185, 0.080, 0.235);
    vec3 teal = vec3(0.045, 0.170, 0.185);
    vec3 color = mix(deep, blue, smoothstep(0.0, 0.55, density));
    color = mix(color, violet, smoothstep(0.5, 1.0, density));
    color += teal * filament;
    float above = smoothstep(-0.6, 1.0, normalize(modelPosition).y);
    color *= 0.8 + 0.55 * above;
    fragColor = vec4(color + ditherOffset(gl_FragCoord.xy), 1.0);
}
