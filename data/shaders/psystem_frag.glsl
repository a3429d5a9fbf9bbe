#version 330 core
// Fragment stage of the particle sprites: the sprite texture times the
// particle's colour. With "useLighting" 1 (the humanoid particles) each
// sprite also shades as a small ball lit from "lightPosInView": a soft
// diffuse term that falls off with the distance to the light, tinted by
// "color". With "useLighting" 0 (the box particles) the particle's own
// colour is the whole tint and "color" is not read.
//   colorSampler:   the sprite picture (RGBA).
//   color:          RGBA tint of lit particles.
//   lightPosInView: the light's position in eye space.
//   useLighting:    0 or 1.

uniform sampler2D colorSampler;
uniform vec4 color;
uniform vec3 lightPosInView;
uniform int useLighting;

in vec4 spriteColor;
in vec3 spriteCenter; // eye space

out vec4 fragColor;

const float lightReach = 14.0; // world units at which the light has fallen to a fifth
const float ambient = 0.22;    // share of the light that reaches the side facing away

void main()
{
    vec4 sprite = texture(colorSampler, gl_PointCoord);
    vec4 rgba = sprite * spriteColor;
    if (useLighting == 1) {
        vec2 p = gl_PointCoord * 2.0 - 1.0;
        vec3 normal = vec3(p.x, -p.y, sqrt(max(1.0 - dot(p, p), 0.0)));
        vec3 offset = lightPosInView - spriteCenter;
        float distanceSquared = dot(offset, offset);
        float diffuse = max(dot(normal, offset * inversesqrt(max(distanceSquared, 1e-6))), 0.0);
        float falloff = 1.0 / (1.0 + 4.0 * distanceSquared / (lightReach * lightReach));
        rgba *= color;
        rgba.rgb *= (ambient + (1.0 - ambient) * diffuse) * (0.35 + 0.65 * falloff) * 1.6;
    }
    fragColor = rgba;
}
