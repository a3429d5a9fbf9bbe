#version 330 core
// Fast approximate anti-aliasing of the finished frame, from luma alone (read
// from alpha, where the film grade leaves the luma of the picture without
// its grain, so grain is not mistaken for edges):
//  1. skip pixels whose local luma contrast is below a threshold (relative to
//     the brightest neighbour, with an absolute floor for dark areas);
//  2. decide from the 3x3 neighbourhood whether the edge runs horizontally
//     or vertically, and on which side of the pixel it lies;
//  3. walk along the edge in both directions, reading the average of the
//     two pixel rows that meet there, until the luma departs from that
//     average, which marks the ends of the edge;
//  4. the closer end tells how far this pixel sits from where the stair step
//     changes; shift the final bilinear sample across the edge by that much,
//     or by the sub-pixel amount (for features thinner than a pixel) if that
//     is larger.
//   colorSampler: the composited frame, sampled bilinearly; rgb = colour,
//                 a = luma to find edges in.
//   rcpFrame:     size of one pixel in texture coordinates (1/width, 1/height).
//   FXAA_PRESET:  define 0 (fastest) to 5 (best): how far the edge search
//                 reaches and how faint an edge it still treats; 3 if unset.

#include "post-common.glsl"

#ifndef FXAA_PRESET
#define FXAA_PRESET 3
#endif

// Per preset: search step count, the steps (pixels), the relative and the
// absolute contrast thresholds, and the share of sub-pixel smoothing.
#if FXAA_PRESET == 0
#define SEARCH_STEPS 3
const float searchSteps[SEARCH_STEPS] = float[](1.5, 3.0, 8.0);
const float contrastThreshold = 0.25;
const float contrastFloor = 0.0833;
const float subpixelShare = 0.5;
#elif FXAA_PRESET == 1
#define SEARCH_STEPS 4
const float searchSteps[SEARCH_STEPS] = float[](1.0, 1.5, 4.0, 8.0);
const float contrastThreshold = 0.2;
const float contrastFloor = 0.0625;
const float subpixelShare = 0.6;
#elif FXAA_PRESET == 2
#define SEARCH_STEPS 5
const float searchSteps[SEARCH_STEPS] = float[](1.0, 1.5, 2.0, 4.0, 8.0);
const float contrastThreshold = 0.166;
const float contrastFloor = 0.0625;
const float subpixelShare = 0.75;
#elif FXAA_PRESET == 3
#define SEARCH_STEPS 6
const float searchSteps[SEARCH_STEPS] = float[](1.0, 1.5, 2.0, 2.0, 4.0, 8.0);
const float contrastThreshold = 0.166;
const float contrastFloor = 0.0459;
const float subpixelShare = 0.75;
#elif FXAA_PRESET == 4
#define SEARCH_STEPS 8
const float searchSteps[SEARCH_STEPS] = float[](1.0, 1.5, 2.0, 2.0, 2.0, 2.0, 4.0, 8.0);
const float contrastThreshold = 0.125;
const float contrastFloor = 0.0459;
const float subpixelShare = 0.75;
#else
#define SEARCH_STEPS 12
const float searchSteps[SEARCH_STEPS] = float[](1.0, 1.0, 1.0, 1.0, 1.0, 1.5, 2.0, 2.0, 2.0, 2.0, 4.0, 8.0);
const float contrastThreshold = 0.083;
const float contrastFloor = 0.0312;
const float subpixelShare = 0.75;
#endif

uniform sampler2D colorSampler;
uniform vec2 rcpFrame;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

vec4 colorAt(vec2 uv)
{
    return textureLod(colorSampler, clampToTexels(colorSampler, uv), 0.0);
}

float lumaAt(vec2 uv)
{
    return colorAt(uv).a;
}

float lumaAt(vec2 uv, vec2 pixels)
{
    return lumaAt(uv + pixels * rcpFrame);
}

// Where along an edge its end lies: walks from `start` in steps of `along`
// (one pixel along the edge, signed) until the luma read on the edge departs
// from `edgeLuma` by `tolerance`. Returns the distance walked in pixels in x
// and the departure (luma minus edgeLuma) at the place it stopped in y.
// The step limit depends on a uniform (no walk without a frame size), so the
// compiler keeps the loop rolled: a software rasteriser then stops a block of
// pixels as soon as all their walks have ended, instead of paying for every
// step of an unrolled walk.
vec2 findEdgeEnd(vec2 start, vec2 along, float edgeLuma, float tolerance)
{
    float walked = 0.0;
    float departure = 0.0;
    int stepLimit = rcpFrame.x > 0.0 ? SEARCH_STEPS : 0;
    for (int i = 0; i < stepLimit; ++i) {
        walked += searchSteps[i];
        departure = lumaAt(start + along * walked) - edgeLuma;
        if (abs(departure) >= tolerance)
            break;
    }
    return vec2(walked, departure);
}

void main()
{
    vec4 centreColor = colorAt(texCoord);
    float m = centreColor.a;
    float n = lumaAt(texCoord, vec2(0.0, 1.0));
    float s = lumaAt(texCoord, vec2(0.0, -1.0));
    float e = lumaAt(texCoord, vec2(1.0, 0.0));
    float w = lumaAt(texCoord, vec2(-1.0, 0.0));

    float brightest = max(max(max(n, s), max(e, w)), m);
    float darkest = min(min(min(n, s), min(e, w)), m);
    float contrast = brightest - darkest;
    if (contrast < max(contrastFloor, brightest * contrastThreshold)) {
        fragColor = centreColor;
        return;
    }

    float ne = lumaAt(texCoord, vec2(1.0, 1.0));
    float nw = lumaAt(texCoord, vec2(-1.0, 1.0));
    float se = lumaAt(texCoord, vec2(1.0, -1.0));
    float sw = lumaAt(texCoord, vec2(-1.0, -1.0));

    // Second differences across each axis: large across a horizontal edge
    // means the luma changes vertically.
    float acrossRows = 2.0 * abs(n + s - 2.0 * m) + abs(ne + se - 2.0 * e) + abs(nw + sw - 2.0 * w);
    float acrossColumns = 2.0 * abs(e + w - 2.0 * m) + abs(ne + nw - 2.0 * n) + abs(se + sw - 2.0 * s);
    bool horizontal = acrossRows >= acrossColumns;

    // The neighbour across the edge is the one with the steeper step.
    float before = horizontal ? s : w;
    float after = horizontal ? n : e;
    bool towardsAfter = abs(after - m) >= abs(before - m);
    float neighbour = towardsAfter ? after : before;
    vec2 pixel = horizontal ? vec2(0.0, rcpFrame.y) : vec2(rcpFrame.x, 0.0);
    vec2 across = towardsAfter ? pixel : -pixel;
    vec2 along = horizontal ? vec2(rcpFrame.x, 0.0) : vec2(0.0, rcpFrame.y);

    float edgeLuma = 0.5 * (m + neighbour);
    float tolerance = 0.25 * abs(neighbour - m);
    vec2 onEdge = texCoord + 0.5 * across;
    vec2 backward = findEdgeEnd(onEdge, -along, edgeLuma, tolerance);
    vec2 forward = findEdgeEnd(onEdge, along, edgeLuma, tolerance);

    // Blend from the nearer end: 0.5 right at the stair step, 0 half way
    // along it. Only when the end goes the other way from this pixel, which
    // means this pixel is on the side that the step will reach.
    bool backwardNearer = backward.x < forward.x;
    float nearest = min(backward.x, forward.x);
    float endDeparture = backwardNearer ? backward.y : forward.y;
    bool centreBelowEdge = m < edgeLuma;
    bool stepsOver = (endDeparture < 0.0) != centreBelowEdge;
    float edgeBlend = stepsOver ? 0.5 - nearest / (backward.x + forward.x) : 0.0;

    // Sub-pixel smoothing: how much the pixel stands out from its
    // neighbourhood, relative to the local contrast.
    float neighbourhood = (2.0 * (n + s + e + w) + ne + nw + se + sw) / 12.0;
    float standOut = smoothstep(0.0, 1.0, clamp(abs(neighbourhood - m) / contrast, 0.0, 1.0));
    float subpixelBlend = standOut * standOut * subpixelShare;

    fragColor = colorAt(texCoord + across * max(edgeBlend, subpixelBlend));
}
