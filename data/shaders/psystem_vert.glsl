#version 330 core
// Vertex stage of the particle sprites ("psystem"): one point per particle,
// moved into eye space. Positions are world positions (the particle systems
// have no model matrix), so "worldViewMatrix" is the camera's view.
//
// With "useLighting" 1 (the room's figure) each particle is lit here, once
// per particle rather than per pixel, by a light at "lightPosInView" and
// tinted by "color". A particle has no surface normal of its own: it takes
// the direction away from the vertical axis through the world origin, on
// which the figure stands, so the cloud shades like a rounded body; the
// light fades with distance. With "useLighting" 0 (the box particles) the
// particle's own colour is used as it is and "color" is not read.
//   inPosition: world position (x, y, z, 1).
//   inColor:    RGBA; a particle whose alpha reaches 0 is not drawn.

layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inColor;

uniform mat4 worldViewMatrix; // world to eye
uniform vec4 color;           // tint of lit particles
uniform vec3 lightPosInView;  // eye space
uniform int useLighting;      // 0 or 1

out vec4 vertexColor;

const vec3 lightColor = vec3(1.0, 0.9, 0.78);
const float lightRadius = 7.0; // world units at which the light has fallen to a half
const float ambient = 0.16;    // share of the light on the side facing away

void main()
{
    vec4 eye = worldViewMatrix * vec4(inPosition.xyz, 1.0);
    vertexColor = inColor;
    if (useLighting == 1) {
        vec3 away = vec3(inPosition.x, 0.0, inPosition.z);
        float radius = length(away);
        vec3 normal = mat3(worldViewMatrix) * (radius > 1e-4 ? away / radius : vec3(0.0, 1.0, 0.0));
        vec3 toLight = lightPosInView - eye.xyz;
        float distanceSquared = max(dot(toLight, toLight), 1e-6);
        float facing = dot(normal, toLight * inversesqrt(distanceSquared));
        float diffuse = clamp(facing * 0.75 + 0.25, 0.0, 1.0); // wrapped: the terminator stays soft
        float falloff = 1.0 / (1.0 + distanceSquared / (lightRadius * lightRadius));
        vec3 light = lightColor * (ambient + 2.2 * diffuse * falloff);
        vertexColor = inColor * color * vec4(light, 1.0);
    }
    gl_Position = eye; // the geometry stage projects
}
