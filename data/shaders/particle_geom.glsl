#version 330 core
// Geometry stage of the particle text clouds: turns each particle into a
// square sprite facing the camera, "size" world units from its centre to
// each side (eye space is world-scaled), with texture coordinates across the
// sprite image. Particles without opacity emit nothing.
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

void main()
{
    if (particle[0].color.a <= 0.0)
        return;
    vec4 center = gl_in[0].gl_Position;
    const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    for (int i = 0; i < 4; ++i) {
        spriteCoord = corners[i] * 0.5 + 0.5;
        spriteColor = particle[0].color;
        gl_Position = projMatrix * (center + vec4(corners[i] * size, 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}
