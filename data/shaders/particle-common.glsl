// What the particle text clouds' feedback step and drawing stages share
// (included, never compiled on its own): the particle's own random numbers,
// derived from its home on the text surface, so every particle keeps one
// character (pace, tint, twinkle) for the whole show without storing it.

#include "hash-common.glsl"

// Three independent values in [0, 1) for the particle seeded at `home`.
vec3 particleTraits(vec3 home)
{
    return hash3(home);
}
