// Helpers shared by the full-screen fragment stages (included, never compiled
// on its own): luma, edge-safe texture coordinates and the sub-LSB dither that
// keeps smooth gradients free of banding when they are stored in 8 bits. It
// brings hash-common.glsl with it: a stage that includes this file must not
// include that one again.

#include "hash-common.glsl"

// Rec. 601 luma of a display-encoded colour; linear in `rgb`, so the luma of
// a bilinear sample equals the bilinear blend of the lumas.
float luma(vec3 rgb)
{
    return dot(rgb, vec3(0.299, 0.587, 0.114));
}

// Keeps `uv` inside the centres of the outermost texels of `image`, so taps
// that reach past an edge repeat the edge whatever the texture's wrap mode.
vec2 clampToTexels(sampler2D image, vec2 uv)
{
    vec2 halfTexel = 0.5 / vec2(textureSize(image, 0));
    return clamp(uv, halfTexel, 1.0 - halfTexel);
}

// An integer hash of a pixel position, well mixed in all 32 bits.
uint hashPixel(uvec2 pixel)
{
    return mixBits(pixel.x * 0x9E3779B1u ^ (pixel.y + 0x632BE5ABu) * 0x85EBCA77u);
}

// A per-pixel offset in (-0.49, 0.49) steps of an 8-bit channel. Added before
// an 8-bit store it breaks gradients into noise finer than the eye resolves,
// and it can never move a value that already sits on an 8-bit step.
float ditherOffset(vec2 fragCoord)
{
    float unit = float(hashPixel(uvec2(fragCoord)) >> 8u) * (1.0 / 16777216.0);
    return (unit - 0.5) * (0.98 / 255.0);
}
