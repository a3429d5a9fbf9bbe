#version 330 core
// Fragment stage of the cubes scene's instanced cubes ("cube"), into the
// scene's two targets:
//   output 0: the lit colour, and in alpha the circle of confusion (0 sharp
//             .. 1 as blurred as the depth of field gets), which the
//             "dof-blit" pass reads;
//   output 1: the linear depth, 0 at "nearPlane" .. 1 at "farPlane".
//
// The cubes stand in a dark slate space, lit by a warm key light along
// "lightDirInView" (a soft wrapped diffuse term and a highlight), a cool fill
// from the opposite side and a cool rim that lifts their edges off each
// other. They fade into the background with distance, so depth reads as
// haze. The background matches the colour the scene clears its target to.
//
// The circle of confusion of a thin lens focused at "planeInFocus" grows
// with |z - planeInFocus| / z; "aperture" scales it and "focalLength" widens
// the band around the focused plane that stays fully sharp (world units).

uniform vec3 lightDirInView; // towards the light, eye space, unit length
uniform float aperture;      // circle of confusion per unit of |z - focus| / z
uniform float focalLength;   // half-width of the sharp band, world units
uniform float planeInFocus;  // distance in focus, world units
uniform float nearPlane;     // world units: linear depth 0
uniform float farPlane;      // world units: linear depth 1

in vec3 eyePosition;
in vec3 eyeNormal;
in vec4 instanceColor;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out float fragDepth;

const vec3 background = vec3(0.07, 0.076, 0.095); // the slate the scene is cleared to
const vec3 keyColor = vec3(1.0, 0.93, 0.82);       // warm, along lightDirInView
const vec3 fillColor = vec3(0.35, 0.45, 0.6);      // cool, from the opposite side
const vec3 rimColor = vec3(0.45, 0.6, 0.8);
const float hazeDistance = 300.0; // world units over which cubes fade to the background

void main()
{
    vec3 n = normalize(eyeNormal);
    n = gl_FrontFacing ? n : -n;
    vec3 v = normalize(-eyePosition);
    vec3 l = normalize(lightDirInView);
    float key = max(dot(n, l) * 0.75 + 0.25, 0.0);
    float fill = max(-dot(n, l), 0.0);
    float highlight = pow(max(dot(n, normalize(l + v)), 0.0), 32.0);
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);
    vec3 lit = instanceColor.rgb * (0.06 + keyColor * (1.3 * key) + fillColor * (0.35 * fill))
             + keyColor * (0.45 * highlight) + rimColor * (0.3 * rim);

    float z = -eyePosition.z;
    float haze = 1.0 - exp(-z / hazeDistance);
    vec3 color = mix(lit, background, haze * haze);

    float blur = aperture * max(abs(z - planeInFocus) - focalLength, 0.0) / max(z, 1e-3);
    fragColor = vec4(color, clamp(blur, 0.0, 1.0));
    fragDepth = clamp((z - nearPlane) / (farPlane - nearPlane), 0.0, 1.0);
}
