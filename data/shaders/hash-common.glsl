// Integer hashing for shaders that need fixed random numbers per item
// (included, never compiled on its own). The numbers come from the exact
// bits of a key, with integer arithmetic only, so every GPU gives the same
// ones; hashes built on sin() of large arguments do not, because sin's
// precision there is left to the driver.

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

// Three independent values in [0, 1) for the key `key`, taken bit for bit.
vec3 hash3(vec3 key)
{
    uvec3 bits = floatBitsToUint(key);
    uint h = mixBits(bits.x ^ mixBits(bits.y ^ mixBits(bits.z)));
    uint h2 = mixBits(h + 0x9E3779B9u);
    uint h3 = mixBits(h2 + 0x9E3779B9u);
    return vec3(uvec3(h, h2, h3) >> 8u) * (1.0 / 16777216.0);
}
