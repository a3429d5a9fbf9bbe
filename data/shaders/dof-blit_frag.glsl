#version 330 core
// The cubes scene's depth of field ("dof-blit"): the sharp picture blurred
// by each pixel's circle of confusion, into the sequence's output.
//
// Each pixel gathers 8 taps of the sharp picture on a disc as wide as its
// own circle of confusion (a golden-angle spiral, turned per pixel by a
// fixed hash, so a still picture stays still). A tap counts only as far as
// its own circle reaches the pixel, so a blurred cube spreads over what lies
// around it while a sharp cube leaves no halo on the background. A few taps
// are too few for wide circles: a small cube would come out as a ring of
// dots. Wide circles therefore take the quarter-size blurred copy, whose
// Gaussian spreads a small bright cube into a soft disc: for blurred cubes by
// their own circle, and for the background by how much blurred cube the
// blurred copy holds there (its alpha is the blurred circle of confusion,
// which the background does not add to).
//
// "strength" (0..1, eased in and out over a few frames) pulls the whole
// picture out of focus in a short pulse every 4 s; while it does, "offset"
// turns the taps in steps (14 a second), which makes the blur shimmer like a
// film gate on the beat.
//
//   colorSampler: the sharp picture; alpha = circle of confusion, 0..1
//                 (0 where no cube was drawn)
//   depthSampler: linear depth, 0..1; 1 where no cube was drawn
//   blurSampler:  the picture blurred at a quarter of its size
//   radiusHigh:   one pixel of the sharp picture, in texture coordinates
//   radiusLow:    a quarter pixel, likewise: the blurred copy's taps
//                 spread by that much per unit of circle, to soften its
//                 texels
//   strength:     0..1: the focus pull
//   offset:       turn of the taps in whole turns, in steps of 1/16

#include "post-common.glsl"

uniform sampler2D colorSampler;
uniform sampler2D depthSampler;
uniform sampler2D blurSampler;
uniform vec2 radiusHigh;
uniform vec2 radiusLow;
uniform float strength;
uniform float offset;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

const int tapCount = 8;
const float goldenAngle = 2.39996323; // radians
const float discPixels = 9.0;         // disc radius at a full circle, in pixels of a 720-row picture
const float pull = 0.55;              // circle added everywhere while "strength" is 1

// The colour (alpha: circle of confusion) and the circle with the focus
// pull, of the sharp picture's pixel `pixel`; the background (nothing drawn)
// counts as fully blurred, and its colour is the blurred copy's there: the
// light of the far cubes behind, not the bare ground, so a half-blurred cube
// in front of them does not gather dark cracks. Cube pixels are read
// unfiltered: a blend of a cube and the background would be neither.
vec4 sharpAt(ivec2 pixel, out float circle)
{
    vec4 color = texelFetch(colorSampler, pixel, 0);
    bool open = texelFetch(depthSampler, pixel, 0).r >= 1.0;
    if (open)
        color.rgb = textureLod(blurSampler, (vec2(pixel) + 0.5) * radiusHigh, 0.0).rgb;
    circle = open ? 1.0 : color.a;
    circle = min(circle + pull * strength, 1.0);
    return color;
}

// The taps' average on the disc of `circle` (times `disc` pixels) around
// this pixel, starting from the pixel's own colour `centre`; the spiral is
// turned by `turn` radians.
vec3 gather(vec3 centre, float circle, float disc, float turn)
{
    ivec2 last = ivec2(1.0 / radiusHigh) - 1;
    vec3 sum = centre;
    float weight = 1.0;
    for (int i = 0; i < tapCount; ++i) {
        float reach = sqrt((float(i) + 0.5) / float(tapCount)); // share of the disc
        float angle = float(i) * goldenAngle + turn;
        vec2 offsetPixels = vec2(cos(angle), sin(angle)) * reach * circle * disc;
        float tapCircle;
        vec4 tap = sharpAt(clamp(ivec2(gl_FragCoord.xy + offsetPixels), ivec2(0), last), tapCircle);
        // The tap's own circle must reach back to this pixel.
        float w = clamp((tapCircle - reach * circle) * 4.0 + 1.0, 0.0, 1.0);
        sum += tap.rgb * w;
        weight += w;
    }
    return sum / weight;
}

// Where the blurred copy covers the pixel entirely, the taps are not read
// (the gather serves circles up to 0.4, a disc of a few pixels).
void main()
{
    vec2 size = 1.0 / radiusHigh; // pixels of the sharp picture
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float circle;
    vec4 centre = sharpAt(pixel, circle);
    bool background = texelFetch(depthSampler, pixel, 0).r >= 1.0;

    // Disc radius in pixels, the same share of the picture's height at
    // every resolution.
    float disc = discPixels * size.y / 720.0 * (1.0 + strength);
    float turn = 6.2831853 * (offset * strength + fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))));

    vec2 jitter = vec2(cos(turn), sin(turn)) * radiusLow * 4.0 * circle;
    vec4 blurred = texture(blurSampler, texCoord + jitter);
    float low = background ? clamp(blurred.a * 10.0 + pull * strength, 0.0, 1.0) : smoothstep(0.12, 0.4, circle);
    vec3 gathered = low < 1.0 ? gather(centre.rgb, circle, disc, turn) : blurred.rgb;
    fragColor = vec4(mix(gathered, blurred.rgb, low) + ditherOffset(gl_FragCoord.xy), 1.0);
}
