#version 330 core
// Transform-feedback step of the particle text clouds: one particle in, the
// same 40-byte record out (position, home, colour, life), rasterisation
// discarded. Each particle lives 2.2 to 4.5 seconds (its own pace): it is
// born on its home on the text surface, drifts through a slow swirling
// field and is born again at home when its life wraps past 1. About one in
// five is a wisp that drifts five times as far and rises, so the letters
// stay legible while smoke peels off them. Everything is in the text mesh's
// own space, +Y up.
//   dt: seconds since the previous step (negative values count as 0).

#include "particle-common.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inHome;
layout(location = 2) in vec3 inColor;
layout(location = 3) in float inLife;

uniform float dt;

out vec3 out_Position;
out vec3 out_Normal; // the home, carried along unchanged
out vec3 out_Color;
out float out_Life;

const float tau = 6.2831853;

// Mesh units per second at `p` for a particle of `traits`; older particles
// move faster, so a newborn one lingers on its letter.
vec3 driftVelocity(vec3 p, vec3 traits, float life)
{
    vec3 swirl = vec3(sin(3.1 * p.y + tau * traits.z),
                      0.5 + 0.5 * sin(2.7 * p.x + tau * traits.x),
                      cos(2.3 * p.x + 1.7 * p.y + tau * traits.y));
    float wisp = traits.y > 0.8 ? 5.0 : 1.0;
    return 0.045 * wisp * (0.3 + life) * swirl + vec3(0.0, 0.02 * (wisp - 1.0), 0.0);
}

void main()
{
    vec3 traits = particleTraits(inHome);
    float step = max(dt, 0.0);
    float life = inLife + step * mix(0.22, 0.45, traits.x);
    vec3 position = inPosition + driftVelocity(inPosition, traits, inLife) * step;
    if (life >= 1.0) {
        life = fract(life);
        position = inHome;
    }
    out_Position = position;
    out_Normal = inHome;
    out_Color = inColor;
    out_Life = life;
}
