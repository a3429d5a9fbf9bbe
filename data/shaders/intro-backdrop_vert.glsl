#version 330 core
// Vertex stage of the intro's backdrop: one corner of the grid that covers
// the picture. The sky of intro-sky.glsl is worked out here, along the view
// ray through the corner, with where that ray meets the cloud layer: both
// change smoothly over tens of pixels, so the fragment stage blends them
// across each cell and only reads the clouds' noise per pixel. That looks
// the same as working out everything per pixel and takes most of the
// backdrop's arithmetic off a software renderer. The cloud layer is wrapped
// round the camera (the ray's horizontal part over its height above a
// point below the eye, continuous in every direction); the clouds fade out
// towards the zenith and the nadir. The ray from the near to the far plane
// through a clip position comes from the camera's inverse matrices.
//   inverseViewProjMatrix: clip to world, of the intro camera.
//   time:                  seconds of the sequence.

#include "intro-sky.glsl"

layout(location = 0) in vec4 inPosition; // clip-space corner of the grid

uniform mat4 inverseViewProjMatrix;
uniform float time;

out vec3 skyColor;    // linear RGB of the sky along the ray
out vec4 cloudCoords; // noise texture coordinates of the broad (xy) and fine (zw) cloud octaves
out float cloudFade;  // 1 round the horizon .. 0 at the zenith and the nadir

void main()
{
    vec4 far = inverseViewProjMatrix * vec4(inPosition.xy, 1.0, 1.0);
    vec4 near = inverseViewProjMatrix * vec4(inPosition.xy, -1.0, 1.0);
    vec3 direction = normalize(far.xyz / far.w - near.xyz / near.w);
    vec2 layer = direction.xz / (direction.y + 1.6);
    skyColor = introSky(direction);
    cloudCoords = vec4(layer * 0.9 + vec2(0.004 * time, 0.0), layer * 2.3 + vec2(-0.007 * time, 0.37));
    cloudFade = 1.0 - smoothstep(0.55, 0.9, abs(direction.y));
    gl_Position = vec4(inPosition.xy, 1.0, 1.0); // on the far plane: behind every tile
}
