#version 330 core
// Vertex stage of the particle sprites ("psystem"): one point per particle,
// moved into eye space. Positions are world positions (the particle systems
// have no model matrix), so "worldViewMatrix" is the camera's view.
//
// With "useLighting" 1 (the room's figure) each particle is a mote of
// light, added to the picture (the figure's effect blends additively): it
// glows on its own on every side and glows more where it faces the lamp at
// "lightPosInView", and is tinted by "color". A particle has no surface
// normal of its own: it takes the direction away from the vertical axis
// through the world origin, on which the figure stands, so the cloud shades
// like a rounded body; the lamp's share fades with distance. Each mote is
// faint on its own (`moteGain`): the figure's light is the sum of the many
// that overlap on a pixel, which keeps it smooth rather than speckled. With
// "useLighting" 0 (the box particles) the particle's own colour is used as
// it is and "color" is not read.
//   inPosition: world position (x, y, z, 1).
//   inColor:    RGBA; a particle whose alpha reaches 0 is not drawn.

layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inColor;

uniform mat4 worldViewMatrix; // world to eye
uniform vec4 color;           // tint of lit particles
uniform vec3 lightPosInView;  // eye space
uniform int useLighting;      // 0 or 1

out vec4 vertexColor;

const vec3 glowColor = vec3(0.78, 0.86, 1.0);   // the motes' own light, cool
const vec3 lampColor = vec3(1.0, 0.82, 0.62);   // what the lamp adds, warm
const float lightRadius = 7.0; // world units at which the lamp's share has fallen to a half
const float moteGain = 0.05;   // one mote's share of a fully lit pixel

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
        float lit = facing * 0.5 + 0.5; // the far side keeps its own glow
        float falloff = 1.0 / (1.0 + distanceSquared / (lightRadius * lightRadius));
        vec3 light = glowColor * 0.55 + lampColor * (1.6 * lit * lit * falloff);
        // A mote fading as it drifts off dims twice over (colour and
        // blending weight), so the dust thins into the air rather than
        // sprinkling the walls.
        float fade = inColor.a * color.a;
        vertexColor = vec4(inColor.rgb * color.rgb * light * (moteGain * fade), fade);
    }
    gl_Position = eye; // the geometry stage projects
}
