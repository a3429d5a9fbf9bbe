// What the particle text clouds' feedback step and drawing stages share
// (included, never compiled on its own): the particle's own random numbers,
// derived from its home on the text surface, so every particle keeps one
// character (pace, tint, twinkle) for the whole show without storing it.

// An integer hash, well mixed in all 32 bits.
uint mixBits(uint h)
{
    h ^= h >> 16u;
    h *= 0x7FEB352Du;
    h ^= h >> 15u;
    h *= 0x846CA68Bu;
    h ^= h >> 16u;
    return h;
}

// Three independent values in [0, 1) for the particle seeded at `home`.
vec3 particleTraits(vec3 home)
{
    uvec3 bits = floatBitsToUint(home);
    uint h = mixBits(bits.x ^ mixBits(bits.y ^ mixBits(bits.z)));
    uint h2 = mixBits(h + 0x9E3779B9u);
    uint h3 = mixBits(h2 + 0x9E3779B9u);
    return vec3(uvec3(h, h2, h3) >> 8u) * (1.0 / 16777216.0);
}
