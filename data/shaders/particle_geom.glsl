#version 330 core
// Geometry stage of the particle text clouds: turns each particle into a
// square sprite facing the camera, "size" world units from its centre to
// each side (eye space is world-scaled), with texture coordinates across the
// sprite image. Particles without opacity emit nothing. Near the frame's
// edges the sprites fade out, so that a name passing out of the frame
// dissolves into the haze before the edge could cut it; those beyond the
// fade emit nothing either.
//   size: half the sprite's side, world units.

layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 projMatrix; // eye to clip
uniform float size;

in ParticleVertex {
    vec4 color;
} particle[];

out vec2 spriteCoord; // 0..1 across the sprite
out vec4 spriteColor;

// 1 well inside the frame, falling to 0 towards its edges, for a point at
// clip position `clip`.
float edgeFade(vec4 clip)
{
    if (clip.w <= 0.0)
        return 0.0;
    vec2 ndc = abs(clip.xy / clip.w);
    return (1.0 - smoothstep(0.80, 0.97, ndc.x)) * (1.0 - smoothstep(0.74, 0.95, ndc.y));
}

void main()
{
    vec4 center = projMatrix * gl_in[0].gl_Position;
    float alpha = particle[0].color.a * edgeFade(center);
    if (alpha <= 0.0)
        return;
    // The corners are offset in eye space's x and y; projected, each is the
    // centre plus that offset through the first two columns.
    vec4 right = projMatrix[0] * size;
    vec4 up = projMatrix[1] * size;
    const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    for (int i = 0; i < 4; ++i) {
        spriteCoord = corners[i] * 0.5 + 0.5;
        spriteColor = vec4(particle[0].color.rgb, alpha);
        gl_Position = center + corners[i].x * right + corners[i].y * up;
        EmitVertex();
    }
    EndPrimitive();
}
