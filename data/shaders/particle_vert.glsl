#version 330 core
// Vertex stage of the particle text clouds: one particle as one point
// sprite, a camera-facing square of "size" world units from its centre to
// each side (eye space is world-scaled) at its depth. Each particle gets its
// colour and opacity: a warm or cool tint of its stored colour (its own
// share of each), a fade in at birth and out towards the end of its life,
// and a twinkle with "time" at its own rate and phase. Near the frame's
// edges the sprites fade out, so that a name passing out of the frame
// dissolves into the haze before the edge could cut it. A sprite smaller
// than a pixel is drawn one pixel wide with its opacity scaled by the share
// of the pixel it would cover. Particles without opacity, behind the eye or
// beyond the edge fade are put outside the clip volume, so they cost no
// rasterisation.
//
// Why points and not a geometry stage spreading quads: on Mesa's software
// renderer, where all vertex and geometry work runs on one thread, point
// sprites cost about two thirds of the quads for the same camera-facing
// square (the room's particles measure the same).
//   time:           seconds of the sequence.
//   size:           half the sprite's side, world units.
//   viewportHeight: pixels of the viewport drawn into.

#include "particle-common.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inHome;
layout(location = 2) in vec3 inColor;
layout(location = 3) in float inLife;

uniform mat4 worldViewMatrix; // mesh to eye
uniform mat4 projMatrix;      // eye to clip
uniform float time;
uniform float size;
uniform float viewportHeight;

out vec4 spriteColor; // rgb tint, a opacity

const vec3 warmTint = vec3(1.3, 1.02, 0.76);
const vec3 coolTint = vec3(0.82, 1.02, 1.3);
const vec4 outsideClip = vec4(0.0, 0.0, 2.0, 1.0); // beyond the far plane: clipped

// 1 well inside the frame, falling to 0 towards its edges, for a point at
// clip position `clip` (w > 0).
float edgeFade(vec4 clip)
{
    vec2 ndc = abs(clip.xy / clip.w);
    return (1.0 - smoothstep(0.80, 0.97, ndc.x)) * (1.0 - smoothstep(0.74, 0.95, ndc.y));
}

void main()
{
    vec3 traits = particleTraits(inHome);
    float fade = smoothstep(0.0, 0.1, inLife) * (1.0 - smoothstep(0.6, 1.0, inLife));
    float twinkle = 0.5 + 0.5 * sin(time * mix(2.0, 6.0, traits.z) + 6.2831853 * traits.x);
    float sparkle = twinkle * twinkle * twinkle * twinkle;
    vec3 tint = mix(warmTint, coolTint, traits.z);
    vec4 clip = projMatrix * (worldViewMatrix * vec4(inPosition, 1.0));
    float alpha = clip.w > 0.0 ? fade * (0.7 + 0.3 * twinkle) * edgeFade(clip) : 0.0;
    // The side, 2 * size, spans 2 * size * projMatrix[1][1] / w of the
    // 2-unit-high clip square.
    float pixels = clip.w > 0.0 ? size * projMatrix[1][1] / clip.w * viewportHeight : 0.0;
    spriteColor = vec4(inColor * tint * (1.1 + 0.6 * sparkle), alpha * min(pixels * pixels, 1.0));
    gl_PointSize = max(pixels, 1.0);
    gl_Position = alpha > 0.0 && pixels > 0.0 ? clip : outsideClip;
}
