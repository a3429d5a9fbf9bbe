#version 330 core
// Geometry stage of the particle sprites: each eye-space point becomes one
// GL point sprite whose side covers "size" world units at its depth. Points
// behind the eye, fully transparent particles and sprites of size 0 are
// dropped here, so they cost no rasterisation. A sprite smaller than a
// pixel is drawn one pixel wide with its alpha scaled by the share of the
// pixel it would cover, as a quad of that size would be.
//
// Why points and not quads: on Mesa's software renderer, where all vertex
// and geometry work runs on one thread, 500000 particles cost about 142 ms a
// frame as point sprites against about 213 ms expanded to two-triangle quads
// here; the picture is the same camera-facing square. The fragment stage
// reads the sprite's texture coordinates from gl_PointCoord.
//   size:           sprite side, world units.
//   viewportHeight: pixels of the viewport drawn into.

layout(points) in;
layout(points, max_vertices = 1) out;

uniform mat4 projMatrix;    // eye to clip
uniform float size;         // world units
uniform float viewportHeight; // pixels

in vec4 vertexColor[];

out vec4 spriteColor;

void main()
{
    vec4 eye = gl_in[0].gl_Position;
    vec4 clip = projMatrix * eye;
    if (clip.w <= 0.0 || vertexColor[0].a <= 0.0)
        return;
    // A side of `size` spans size * projMatrix[1][1] / w of the 2-unit-high
    // clip square, for perspective (w = depth) and orthographic (w = 1) alike.
    float pixels = size * projMatrix[1][1] / clip.w * 0.5 * viewportHeight;
    if (pixels <= 0.0)
        return;
    spriteColor = vertexColor[0];
    spriteColor.a *= min(pixels * pixels, 1.0);
    gl_PointSize = max(pixels, 1.0);
    gl_Position = clip;
    EmitVertex();
    EndPrimitive();
}
