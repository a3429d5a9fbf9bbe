#version 330 core
// The burn scene's light shafts ("shaft"), at half the viewport's size: for
// each pixel, the light of the lamp "Lamp_shafts" that the air along the
// camera's ray scatters towards the camera. The ray is marched from the
// camera to the first surface (the camera distance image), through the part
// of it that lies within the lamp's reach; a point of air is lit when the
// lamp's distance cube holds no nearer surface in its direction, so walls,
// window grilles and the turning fan cut the light into shafts.
//
// Single scattering in a thin, even haze: each step adds the lamp's light at
// that point (fading smoothly to nothing at its reach, and with the square
// of the distance beyond a soft core) times the Henyey-Greenstein phase
// function, which sends more light on forwards, so the shafts brighten as
// the camera looks towards the lamp. The start of every ray is offset by a
// fraction of a step that differs from pixel to pixel (interleaved gradient
// noise), which turns the steps' banding into a fine grain that the
// composite's smoothing removes.
//
//   depthSampler:     camera distances (world units) at the viewport's size;
//                     FLT_MAX where no surface was drawn (the sky)
//   visSampler:       distance from the lamp to the nearest surface in each
//                     direction (world units); FLT_MAX where there is none
//   invViewMatrix:    eye to world
//   projMatrix:       the camera's projection (for the rays' directions)
//   cameraPosInWorld: the camera's position
//   lightPosInWorld:  the lamp's position
//   lightColor:       the lamp's colour, linear RGB
//   lightRange:       the lamp's reach (its decay), world units
//   viewport:         this pass's size in pixels

#include "post-common.glsl"

uniform sampler2D depthSampler;
uniform samplerCube visSampler;
uniform mat4 invViewMatrix;
uniform mat4 projMatrix;
uniform vec3 cameraPosInWorld;
uniform vec3 lightPosInWorld;
uniform vec3 lightColor;
uniform float lightRange;
uniform vec2 viewport;

layout(location = 0) out vec4 fragColor;

const int stepCount = 40;
const float density = 1.2;      // scattering per world unit at full strength
const float anisotropy = 0.45;  // Henyey-Greenstein g: forwards scattering
const float coreShare = 0.3;    // the soft core's radius as a share of the reach
const float PI = 3.14159265;

// Jimenez's interleaved gradient noise: a pixel pattern in 0..1 whose
// neighbours differ as much as possible.
float interleavedGradientNoise(vec2 pixel)
{
    return fract(52.9829189 * fract(dot(pixel, vec2(0.06711056, 0.00583715))));
}

float phase(float cosAngle)
{
    float g2 = anisotropy * anisotropy;
    float denominator = 1.0 + g2 - 2.0 * anisotropy * cosAngle;
    return (1.0 - g2) / (4.0 * PI * denominator * sqrt(denominator));
}

// The lamp's strength at `distance`: 1 in its core, with the square of the
// distance beyond, windowed to 0 at its reach.
float lampFalloff(float distance)
{
    float x = clamp(distance / lightRange, 0.0, 1.0);
    float window = (1.0 - x * x) * (1.0 - x * x);
    float core = coreShare * lightRange;
    return window * core * core / (core * core + distance * distance);
}

// The stretch [near, far] of the ray origin + t * direction that lies
// within the lamp's reach; empty (near >= far) when it misses.
vec2 withinReach(vec3 origin, vec3 direction)
{
    vec3 fromLamp = origin - lightPosInWorld;
    float b = dot(fromLamp, direction);
    float c = dot(fromLamp, fromLamp) - lightRange * lightRange;
    float discriminant = b * b - c;
    if (discriminant <= 0.0)
        return vec2(0.0);
    float root = sqrt(discriminant);
    return vec2(-b - root, -b + root);
}

void main()
{
    vec2 uv = gl_FragCoord.xy / viewport;
    vec3 eyeDirection = vec3((uv * 2.0 - 1.0) / vec2(projMatrix[0][0], projMatrix[1][1]), -1.0);
    vec3 direction = normalize(mat3(invViewMatrix) * eyeDirection);
    // The image holds straight-line distances, which are distances along the ray.
    float surface = texture(depthSampler, uv).r;
    vec2 span = withinReach(cameraPosInWorld, direction);
    float near = max(span.x, 0.0);
    float far = min(span.y, surface);
    vec3 light = vec3(0.0);
    if (far > near) {
        float stepLength = (far - near) / float(stepCount);
        float t = near + stepLength * interleavedGradientNoise(gl_FragCoord.xy);
        float sum = 0.0;
        for (int i = 0; i < stepCount; ++i) {
            vec3 fromLamp = cameraPosInWorld + direction * t - lightPosInWorld;
            float distance = length(fromLamp);
            float blocker = texture(visSampler, fromLamp).r;
            // A little slack, growing with the distance, keeps the air just
            // in front of a lit surface from reading as behind it.
            float lit = step(distance, blocker + 0.02 + 0.004 * distance);
            float cosAngle = dot(fromLamp, -direction) / max(distance, 1e-4);
            sum += lit * lampFalloff(distance) * phase(cosAngle);
            t += stepLength;
        }
        light = lightColor * (sum * density * stepLength);
    }
    fragColor = vec4(light, 1.0);
}
