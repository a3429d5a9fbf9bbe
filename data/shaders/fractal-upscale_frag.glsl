#version 330 core
// Stretches the fractal, ray-cast at half the viewport's width and height,
// over the full viewport without the two-pixel stair steps that a plain
// bilinear stretch leaves on every slanted edge. Each pixel reads the 2 x 2
// source texels around it and blends them bilinearly; where their lumas
// differ enough to make an edge, their differences give the local gradient,
// and the pixel blends in two bilinear samples taken along the edge
// (perpendicular to the gradient), none across it. That is the edge-directed blend of
// fast approximate anti-aliasing (Lottes 2009), run on the smaller picture
// while it is enlarged. Flat areas keep the plain bilinear blend.
//   tex0: the half-resolution picture.

#include "post-common.glsl"

uniform sampler2D tex0;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

const float minContrast = 0.05;  // luma range under which a pixel is left bilinear
const float reachTexels = 2.0;   // how far along the edge the blend reaches, in source texels
const float flatEdgeFloor = 1.0 / 32.0; // keeps the direction finite where the gradient vanishes

vec3 sampleAt(vec2 uv)
{
    return texture(tex0, clampToTexels(tex0, uv)).rgb;
}

vec3 texelAt(ivec2 texel, ivec2 lastTexel)
{
    return texelFetch(tex0, clamp(texel, ivec2(0), lastTexel), 0).rgb;
}

void main()
{
    ivec2 size = textureSize(tex0, 0);
    vec2 position = texCoord * vec2(size) - 0.5; // source texel centres sit on integers
    vec2 cornerPosition = floor(position);
    vec2 f = position - cornerPosition;
    ivec2 corner = ivec2(cornerPosition);
    ivec2 lastTexel = size - 1;
    vec3 southWest = texelAt(corner, lastTexel);
    vec3 southEast = texelAt(corner + ivec2(1, 0), lastTexel);
    vec3 northWest = texelAt(corner + ivec2(0, 1), lastTexel);
    vec3 northEast = texelAt(corner + ivec2(1, 1), lastTexel);
    vec3 centre = mix(mix(southWest, southEast, f.x), mix(northWest, northEast, f.x), f.y);

    float lumaSW = luma(southWest);
    float lumaSE = luma(southEast);
    float lumaNW = luma(northWest);
    float lumaNE = luma(northEast);
    float lowest = min(min(lumaNW, lumaNE), min(lumaSW, lumaSE));
    float highest = max(max(lumaNW, lumaNE), max(lumaSW, lumaSE));
    if (highest - lowest < minContrast) {
        fragColor = vec4(centre, 1.0);
        return;
    }

    vec2 gradient = vec2((lumaNE + lumaSE) - (lumaNW + lumaSW), (lumaNW + lumaNE) - (lumaSW + lumaSE));
    vec2 along = vec2(-gradient.y, gradient.x);
    // Scaled so that the smaller component is one texel: steep and shallow
    // edges both blend over their own stair length, within `reachTexels`.
    along /= min(abs(along.x), abs(along.y)) + flatEdgeFloor * (highest - lowest + 0.25);
    along = clamp(along, -reachTexels, reachTexels) / vec2(size);

    vec3 blend = 0.5 * centre + 0.25 * (sampleAt(texCoord - along * 0.5) + sampleAt(texCoord + along * 0.5));
    // The blend may reach past the edge's end into other colours; keep the
    // bilinear blend where its luma leaves the local range.
    float blendLuma = luma(blend);
    fragColor = vec4((blendLuma < lowest || blendLuma > highest) ? centre : blend, 1.0);
}
