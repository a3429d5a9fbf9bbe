#version 330 core
// The closing picture of the show. "time" is the outro sequence's progress
// (0 at its start, 1 at its end): the picture opens from a thin bright line
// across the middle into the full frame while it fades up from black. From
// the first frame to the last the view keeps moving: it pushes in towards the
// card and rises a little, a warm light drifts across it from the horizon's
// glow to the upper right, the glow under the card swells like a sunrise,
// and one soft gleam sweeps over it; then it fades back to black, reaching
// pure black at time 1 so that the show ends there.
//   colorTexture: the picture, fitted inside the frame with its own aspect
//                 ratio (black bars where the ratios differ); an empty
//                 texture samples as black.

#include "post-common.glsl"

uniform sampler2D colorTexture;
uniform float time; // 0 .. 1 over the sequence

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

const float openEnd = 0.18;   // progress at which the picture is fully open
const float fadeStart = 0.72; // progress at which the fade to black begins
const float push = 0.16;      // how much closer the picture comes over the sequence
const vec2 rise = vec2(0.012, 0.03); // how far the view's centre moves over the sequence, in frame heights

// The push's progress, 0..1: it starts at full speed under the opening slit
// and eases only towards the end, so the view never comes to rest.
float pushProgress()
{
    float t = clamp(time, 0.0, 1.0);
    return t * (2.0 - t);
}

// The picture's coordinates for viewport coordinates `uv`, keeping its
// aspect ratio; outside 0..1 where the picture does not reach.
vec2 pictureCoord(vec2 uv)
{
    vec2 pictureSize = vec2(textureSize(colorTexture, 0));
    vec2 frame = vec2(1.7777778, 1.0);
    float pictureAspect = pictureSize.y > 0.0 ? pictureSize.x / pictureSize.y : frame.x;
    vec2 scale = pictureAspect > frame.x ? vec2(1.0, frame.x / pictureAspect) : vec2(pictureAspect / frame.x, 1.0);
    float zoom = 1.0 - push * pushProgress();
    vec2 centre = 0.5 + rise * pushProgress() / frame;
    return (uv - 0.5) * zoom / scale + centre;
}

float inside(vec2 coord)
{
    vec2 edge = step(vec2(0.0), coord) * step(coord, vec2(1.0));
    return edge.x * edge.y;
}

// The opening: a band around the middle row that widens to the full height,
// with a soft edge, and a bright line at its rim while it opens.
float opening(vec2 uv, out float rim)
{
    float open = smoothstep(0.0, openEnd, time);
    float halfHeight = mix(0.002, 0.62, open * open);
    float distanceFromMiddle = abs(uv.y - 0.5);
    rim = exp(-abs(distanceFromMiddle - halfHeight) * 180.0) * (1.0 - open) * smoothstep(0.0, 0.04, time);
    return smoothstep(halfHeight, halfHeight - 0.03, distanceFromMiddle);
}

// A broad warm light that drifts from the glow at the bottom left towards the
// upper right over the sequence, brightening what it passes over.
float driftingLight(vec2 uv)
{
    vec2 centre = mix(vec2(0.25, 0.1), vec2(0.8, 0.75), smoothstep(0.05, 1.0, time));
    vec2 offset = (uv - centre) * vec2(1.7777778, 1.0);
    return 0.45 * exp(-dot(offset, offset) * 3.5);
}

// The glow under the card swelling slowly, strongest at the bottom edge.
float sunrise(vec2 uv)
{
    return 0.55 * smoothstep(0.1, 0.9, time) * smoothstep(0.55, 0.0, uv.y);
}

void main()
{
    vec2 coord = pictureCoord(texCoord);
    vec3 picture = texture(colorTexture, clamp(coord, 0.0, 1.0)).rgb * inside(coord);

    float rim;
    float band = opening(texCoord, rim);
    float fadeIn = smoothstep(0.0, openEnd * 1.4, time);
    float fadeOut = 1.0 - smoothstep(fadeStart, 1.0, time);

    // One gleam crossing the picture diagonally around the middle of the sequence.
    float sweep = (texCoord.x + 0.4 * texCoord.y) - mix(-0.4, 1.8, smoothstep(0.25, 0.7, time));
    float gleam = exp(-sweep * sweep * 60.0) * 0.22;

    vec3 color = picture * band * fadeIn * (1.0 + gleam + driftingLight(texCoord) + sunrise(texCoord));
    color += vec3(1.0, 0.86, 0.7) * rim * 0.8;
    color *= fadeOut;
    // No dither once the fade has reached black: the last frame is pure black.
    fragColor = vec4(color + ditherOffset(gl_FragCoord.xy) * fadeOut, 1.0);
}
