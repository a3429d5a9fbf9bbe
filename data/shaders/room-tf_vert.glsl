#version 330 core
// The humanoid particles' transform-feedback step (room scene): reads one
// particle record and writes the next, five outputs interleaved into the
// same 64-byte layout (position, colour, velocity, life, initial position).
//
// A particle rests on the figure until a release front passes its key,
// mostly its height on the figure with its life (0.1..1, random) as a
// ragged edge: in the first window (14..16 s) the front takes the crown and
// the shoulders, and after the pause (from 18 s) it sweeps down to the feet
// by 23 s, so the figure crumbles from the head down. A released particle
// gets a kick of its own direction, then a swirling flow that rises and
// spreads away from the body carries it, slowed by drag; it fades out as it
// drifts away from where it started. Every change is scaled by dt, so the
// motion does not depend on the frame rate.
//   dt: seconds since the previous step.
//   t:  seconds into the room sequence.

layout(location = 0) in vec4 inPosition;        // world (x, y, z, 1)
layout(location = 1) in vec4 inColor;           // RGBA
layout(location = 2) in vec3 inVelocity;        // world units per second
layout(location = 3) in float inLife;           // 0.1..1, fixed per particle
layout(location = 4) in vec4 inInitialPosition; // where the particle sits on the figure

uniform float dt;
uniform float t;

out vec4 out_Position;
out vec4 out_Color;
out vec3 out_Velocity;
out float out_Life;
out vec4 out_InitialPosition;

#include "hash-common.glsl"

const float figureHeight = 7.8; // world units, the humanoid of the room
const float drag = 0.9;         // per second
const float fadeStart = 0.6;    // world units from the start where fading begins
const float fadeEnd = 6.5;      // world units from the start where a particle is gone

// How far the release front has come at time `time`: keys below it move.
float releaseFront(float time)
{
    float shell = 0.3 * smoothstep(14.0, 16.0, time);
    float rest = 0.8 * smoothstep(18.0, 23.0, time);
    return shell + rest;
}

// Three pseudo-random values in -1..1 fixed per particle.
vec3 scatter(vec3 seed)
{
    return hash3(seed) * 2.0 - 1.0;
}

// A smooth flow of crossed sine waves at two scales, drifting upwards over
// time: neighbours move together, but no two limbs move alike.
vec3 swirl(vec3 p, float time)
{
    vec3 q = p * 0.9 + vec3(0.0, -0.7 * time, 0.0);
    vec3 broad = vec3(sin(q.y * 1.3 + cos(q.z * 1.7)), sin(q.z * 1.1 + cos(q.x * 1.5)), sin(q.x * 1.7 + cos(q.y)));
    vec3 r = p * 2.6 + broad;
    vec3 fine = vec3(sin(r.z + 2.0 * time), sin(r.x - 1.3 * time), sin(r.y + 1.7 * time));
    return broad + 0.6 * fine;
}

void main()
{
    vec3 position = inPosition.xyz;
    vec3 velocity = inVelocity;
    float height = clamp(inInitialPosition.y / figureHeight, 0.0, 1.0);
    float key = 0.75 * (1.0 - height) + 0.3 * inLife;
    if (key < releaseFront(t)) {
        vec3 own = scatter(inInitialPosition.xyz);
        if (dot(velocity, velocity) == 0.0)
            velocity = own * 0.6; // the first step after release
        vec3 outward = vec3(position.x, 0.0, position.z);
        vec3 acceleration = 1.5 * swirl(position, t) + 0.5 * own + vec3(0.0, 0.5 + 0.7 * inLife, 0.0) +
                            0.25 * outward;
        velocity += acceleration * dt;
        velocity *= exp(-drag * dt);
        position += velocity * dt;
    }
    float travelled = distance(position, inInitialPosition.xyz);
    float alpha = min(inColor.a, 1.0 - smoothstep(fadeStart, fadeEnd, travelled));

    out_Position = vec4(position, 1.0);
    out_Color = vec4(inColor.rgb, alpha);
    out_Velocity = velocity;
    out_Life = inLife;
    out_InitialPosition = inInitialPosition;
}
