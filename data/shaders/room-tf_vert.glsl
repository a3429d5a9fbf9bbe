#version 330 core
// The humanoid particles' transform-feedback step (room scene): reads one
// particle record and writes the next, five outputs interleaved into the
// same 64-byte layout (position, colour, velocity, life, initial position).
//
// A particle rests on the figure until the release front passes its key,
// a mix of its life (0.1..1, random) and its height: the front first peels a
// loose shell off the head and shoulders (14..16 s), then, after the pause,
// takes the whole figure from the top down (18..23 s). Released particles
// are carried by a smooth swirling flow that rises and spreads away from
// the body, slowed by drag, and fade out as they drift away from where they
// started. Nothing here reads the frame rate: every change is scaled by dt.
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

const float figureHeight = 16.0; // world units
const float drag = 0.6;          // per second
const float fadeStart = 1.5;     // world units from the start where fading begins
const float fadeEnd = 11.0;      // world units from the start where a particle is gone

// How far the release front has come at time `time`: keys below it move.
float releaseFront(float time)
{
    float shell = 0.28 * smoothstep(14.0, 16.0, time);
    float rest = 0.85 * smoothstep(18.0, 23.0, time);
    return shell + rest;
}

// A smooth divergence-poor flow built from crossed sine waves, drifting
// upwards over time.
vec3 swirl(vec3 p, float time)
{
    vec3 q = p * 0.32 + vec3(0.0, -0.5 * time, 0.0);
    return vec3(sin(q.y * 1.7 + cos(q.z * 1.3)),
                sin(q.z * 1.5 + cos(q.x * 1.1)),
                sin(q.x * 1.9 + cos(q.y * 1.2)));
}

void main()
{
    vec3 position = inPosition.xyz;
    vec3 velocity = inVelocity;
    float height = clamp(inInitialPosition.y / figureHeight, 0.0, 1.0);
    float key = 0.7 * inLife + 0.3 * (1.0 - height);
    if (key < releaseFront(t)) {
        vec3 outward = vec3(position.x, 0.0, position.z);
        vec3 acceleration = 2.4 * swirl(position, t) + vec3(0.0, 0.9 + 0.8 * inLife, 0.0) + 0.35 * outward;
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
