#version 330 core
// Vertex stage of the intro's backdrop: the full-screen triangle, each
// corner handing on the world-space direction of the view ray through it.
// The ray from the near to the far plane through a clip position is linear
// in that position for a perspective or orthographic camera (the divide by
// w is the same all over each plane), so the interpolated ray is exact and
// the fragment stage needs no matrix of its own.
//   inverseViewProjMatrix: clip to world, of the intro camera.

layout(location = 0) in vec4 inPosition; // clip-space corner of the full-screen triangle

uniform mat4 inverseViewProjMatrix;

out vec3 viewRay; // world space, not normalised

void main()
{
    vec4 far = inverseViewProjMatrix * vec4(inPosition.xy, 1.0, 1.0);
    vec4 near = inverseViewProjMatrix * vec4(inPosition.xy, -1.0, 1.0);
    viewRay = far.xyz / far.w - near.xyz / near.w;
    gl_Position = vec4(inPosition.xy, 0.0, 1.0);
}
