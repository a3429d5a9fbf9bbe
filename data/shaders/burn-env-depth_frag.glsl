#version 330 core
// Fragment stage of the burn scene's distance images ("linear-depth"): the
// straight-line distance from the eye to the surface, in world units, into
// a one-channel float target. The view is rigid, so the length in eye space
// is the length in the world; the shaft pass compares it with distances
// along its own rays.

in vec3 eyePosition; // world units, relative to the eye

layout(location = 0) out float distanceToEye;

void main()
{
    distanceToEye = length(eyePosition);
}
