#version 330 core
// Vertex stage of the particle text clouds: one particle, placed in eye
// space for the geometry stage, which spreads it into a sprite. Here each
// particle gets its colour and opacity: a warm or cool tint of its stored
// colour (its own share of each), a fade in at birth and out towards the
// end of its life, and a twinkle with "time" at its own rate and phase.
//   time: seconds of the sequence.

#include "particle-common.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inHome;
layout(location = 2) in vec3 inColor;
layout(location = 3) in float inLife;

uniform mat4 worldViewMatrix; // mesh to eye
uniform float time;

out ParticleVertex {
    vec4 color; // rgb tint, a opacity
} particle;

const vec3 warmTint = vec3(1.3, 1.02, 0.76);
const vec3 coolTint = vec3(0.82, 1.02, 1.3);

void main()
{
    vec3 traits = particleTraits(inHome);
    float fade = smoothstep(0.0, 0.1, inLife) * (1.0 - smoothstep(0.6, 1.0, inLife));
    float twinkle = 0.5 + 0.5 * sin(time * mix(2.0, 6.0, traits.z) + 6.2831853 * traits.x);
    float sparkle = twinkle * twinkle * twinkle * twinkle;
    vec3 tint = mix(warmTint, coolTint, traits.z);
    particle.color = vec4(inColor * tint * (1.1 + 0.6 * sparkle), fade * (0.7 + 0.3 * twinkle));
    gl_Position = worldViewMatrix * vec4(inPosition, 1.0);
}
