#version 330 core
// The loading screen: the loading picture fades in over the first quarter of
// the progress, and a thin progress line near the bottom edge fills from left
// to right, with a soft glow at its head, over a faint track that shows the
// whole length. A gentle shade along the bottom keeps the line readable on
// bright pictures. A missing picture samples as black; the line still shows
// the progress. At a progress of 1 only the plain picture remains.
//   tex0:        the loading picture.
//   loadingTime: loading progress, 0 (nothing loaded) to 1 (done).
// Any vertex stage fits that passes `texCoord`, 0..1 across the picture.

#include "post-common.glsl"

uniform sampler2D tex0;
uniform float loadingTime;

in vec2 texCoord; // 0..1 across the picture

out vec4 fragColor;

const float barStart = 0.25;     // left end of the line, fraction of the width
const float barEnd = 0.75;       // right end of the line
const float barHeight = 0.07;    // line centre above the bottom edge, fraction of the height
const float barThickness = 2.0;  // pixels
const float glowRadius = 10.0;   // pixels, size of the glow at the line's head
const float fadeInShare = 0.25;  // part of the progress over which the picture fades in

// Coverage 0..1 of the pixel at `x` by the span [from, to], both in
// texture coordinates, given the pixel size `px`; edges are antialiased.
float spanCoverage(float x, float from, float to, float px)
{
    return clamp((x - from) / px + 0.5, 0.0, 1.0) * clamp((to - x) / px + 0.5, 0.0, 1.0);
}

void main()
{
    float progress = clamp(loadingTime, 0.0, 1.0);
    vec2 px = max(fwidth(texCoord), vec2(1e-6)); // one pixel in texture coordinates
    vec4 picture = texture(tex0, texCoord);
    float fadeIn = smoothstep(0.0, fadeInShare, progress);
    vec3 rgb = picture.rgb * fadeIn;

    float ui = progress < 1.0 ? 1.0 : 0.0;
    float shade = 0.45 * (1.0 - smoothstep(0.0, 0.2, texCoord.y));
    rgb *= 1.0 - ui * shade;

    float distanceY = abs(texCoord.y - barHeight) / px.y;                // pixels from the line's centre
    float lineRows = clamp(barThickness * 0.5 + 0.5 - distanceY, 0.0, 1.0);
    float head = mix(barStart, barEnd, progress);
    float track = lineRows * spanCoverage(texCoord.x, barStart, barEnd, px.x);
    float filled = lineRows * spanCoverage(texCoord.x, barStart, head, px.x);
    vec2 toHead = vec2((texCoord.x - head) / px.x, distanceY);
    float glow = exp(-dot(toHead, toHead) / (glowRadius * glowRadius)) * step(0.0, progress - 1e-3);

    float light = max(max(0.2 * track, 0.95 * filled), 0.6 * glow) * ui;
    rgb = mix(rgb, vec3(1.0), light) + ditherOffset(gl_FragCoord.xy);
    fragColor = vec4(rgb, max(picture.a, light));
}
