#version 330 core
// Stretches the fractal, ray-cast at half the viewport's width and height,
// over the full viewport without the two-pixel stair steps that a plain
// bilinear stretch leaves on every slanted edge. Each pixel first compares
// its bilinear sample with two samples half a source texel away on one
// diagonal, which catches every edge but those running along that diagonal
// (and those barely stair-step). Near an edge it reads the other diagonal
// too: the four lumas give the local gradient, and the pixel blends samples
// taken along the edge (perpendicular to the gradient) instead of across it. That is the edge-directed blend of fast approximate
// anti-aliasing (Lottes 2009), run on the smaller picture while it is
// enlarged. Flat areas keep the plain bilinear sample.
//   tex0: the half-resolution picture, sampled bilinearly.

#include "post-common.glsl"

uniform sampler2D tex0;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

const float minContrast = 0.04;  // luma range under which a pixel is left bilinear
const float reachTexels = 2.0;   // how far along the edge the blend reaches, in source texels
const float flatEdgeFloor = 1.0 / 32.0; // keeps the direction finite where the gradient vanishes

vec3 sampleAt(vec2 uv)
{
    return texture(tex0, clampToTexels(tex0, uv)).rgb;
}

void main()
{
    vec2 texel = 1.0 / vec2(textureSize(tex0, 0));
    vec3 centre = sampleAt(texCoord);
    float middle = luma(centre);
    float northEast = luma(sampleAt(texCoord + texel * vec2(0.5, 0.5)));
    float southWest = luma(sampleAt(texCoord + texel * vec2(-0.5, -0.5)));
    if (max(middle, max(northEast, southWest)) - min(middle, min(northEast, southWest)) < minContrast) {
        fragColor = vec4(centre, 1.0);
        return;
    }
    float northWest = luma(sampleAt(texCoord + texel * vec2(-0.5, 0.5)));
    float southEast = luma(sampleAt(texCoord + texel * vec2(0.5, -0.5)));
    float lowest = min(min(northWest, northEast), min(southWest, southEast));
    float highest = max(max(northWest, northEast), max(southWest, southEast));

    vec2 gradient = vec2((northEast + southEast) - (northWest + southWest), (northWest + northEast) - (southWest + southEast));
    vec2 along = vec2(-gradient.y, gradient.x);
    // Scaled so that the smaller component is one texel: steep and shallow
    // edges both blend over their own stair length, within `reachTexels`.
    along /= min(abs(along.x), abs(along.y)) + flatEdgeFloor * (highest - lowest + 0.25);
    along = clamp(along, -reachTexels, reachTexels) * texel;

    vec3 near = 0.5 * (sampleAt(texCoord - along * (1.0 / 6.0)) + sampleAt(texCoord + along * (1.0 / 6.0)));
    vec3 wide = 0.5 * near + 0.25 * (sampleAt(texCoord - along * 0.5) + sampleAt(texCoord + along * 0.5));
    // The wide blend may reach past the edge's end into other colours; fall
    // back on the near one when its luma leaves the local range.
    float wideLuma = luma(wide);
    vec3 color = (wideLuma < lowest || wideLuma > highest) ? near : wide;
    fragColor = vec4(color, 1.0);
}
