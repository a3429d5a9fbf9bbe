#version 330 core
// Ray-casts the fractal of the two fractal scenes, one ray per pixel of the
// half-resolution target. The fractal is an endless Menger lattice: space is
// cut by square tunnels along the three axes on a grid of period 2 (the
// tunnel axes run through the points where two coordinates are even), and
// every level carves three times finer tunnels into what is left, with
// rounded edges. Carving only ever removes material, so the free space of
// the coarsest tunnels is never reached by a finer level: camera paths that
// keep inside them stay clear. The origin is the meeting point of three
// tunnels.
//
// Shading: one light at "lightPos" (the camera carries it) with distance
// falloff, a cool key light from a fixed direction with soft shadows marched
// through the distance field, ambient occlusion from five samples along the
// normal, a colour per carving level, the finest holes glowing in pulses
// (four over the sequence, or following the track in the noise variant), a
// glow gathered on near misses, and fog that swallows the far tunnels. The result is tone-mapped, display
// encoded and dithered before the 8-bit store.
//
// USE_NOISE 1 (the second fractal sequence) erodes the surfaces with the
// tiling Perlin texture "noiseTex", by an amount that follows "noiseTime"
// (the track "fractal.noise"). The erosion moves surfaces by at most 0.035
// units either way, far less than the clearance the camera paths keep.
//
// Keep the lattice constants in step with tools/content/fbx/scenes/
// fractal_paths.py, which checks the camera paths against them.

// post-common.glsl brings hash-common.glsl (mixBits, hash3) with it.
#include "post-common.glsl"

uniform vec2 res;       // pixels of the target
uniform vec3 camPos;    // eye, world units
uniform vec3 camLookAt; // a point one unit in front of the eye
uniform vec3 upVector;  // a point one unit above the eye
uniform vec3 lightPos;  // world units

#if USE_NOISE
uniform sampler2D noiseTex; // 512 x 512 tiling Perlin noise, red channel about -1..1
uniform float noiseTime;    // erosion strength, 0 (none) .. 1 (strong)
#else
uniform float time; // progress of the sequence, 0 .. 1
#endif

out vec4 fragColor;

const float cellSize = 2.0;    // world units between neighbouring coarse tunnels
const int levels = 4;          // carving levels, coarsest first
const float holeRatio = 1.0 / 6.0; // tunnel half-width per cell size (the middle third)
const float edgeRadius = 0.35; // rounding of the tunnel edges, per tunnel half-width

const float verticalFov = 1.15;   // radians
const int maxSteps = 96;
const float maxDistance = 12.0;   // world units; the fog has swallowed 97 % there
const int shadowSteps = 16;
const vec3 keyDirection = vec3(0.48, 0.74, 0.47); // towards the key light, normalised below

const vec3 fogColor = vec3(0.012, 0.020, 0.045);

#if USE_NOISE
float erosionStrength() { return clamp(noiseTime, 0.0, 1.0); }
float phase() { return noiseTime; }
#else
float phase() { return time; }
#endif

// Signed distance to a square of half-width h with corners rounded by r.
float roundedSquare(vec2 v, float h, float r)
{
    vec2 q = abs(v) - vec2(h - r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// Depth inside the three crossing tunnels of one cell (positive in the free
// space, negative in the material); `q` is relative to the cell centre.
float tunnels(vec3 q, float halfWidth)
{
    float r = halfWidth * edgeRadius;
    float alongX = roundedSquare(q.yz, halfWidth, r);
    float alongY = roundedSquare(q.xz, halfWidth, r);
    float alongZ = roundedSquare(q.xy, halfWidth, r);
    return -min(alongX, min(alongY, alongZ));
}

// World units one pixel covers where the field is being sampled; levels
// whose tunnels would be narrower than a pixel there are left out, which
// saves their cost and keeps them from sparkling in the distance.
float footprint = 0.0;

// Free-space distance bound of the lattice, and the carving level whose
// tunnel is nearest (0 coarsest) in `level`.
float lattice(vec3 p, out float level)
{
    float free = -1e9;
    level = 0.0;
    float size = cellSize;
    for (int i = 0; i < levels; ++i) {
        if (i > 0 && size * holeRatio < footprint)
            break;
        vec3 cell = mod(p + 0.5 * size, size) - 0.5 * size;
        float depth = tunnels(cell, size * holeRatio);
        if (depth > free) {
            free = depth;
            level = float(i);
        }
        size /= 3.0;
    }
    return free;
}

#if USE_NOISE
// Three tiling Perlin lookups on planes through the point, -1..1; they slide
// with the erosion strength, so the surface shimmers as the track moves.
float noise3(vec3 p)
{
    vec2 slide = vec2(0.37, -0.23) * noiseTime;
    float a = texture(noiseTex, p.xy * 0.21 + slide).r;
    float b = texture(noiseTex, p.zy * 0.17 - slide.yx).r;
    float c = texture(noiseTex, p.xz * 0.53 + slide * 2.0).r;
    return 0.45 * a + 0.35 * b + 0.2 * c;
}
#endif

float distanceField(vec3 p, out float level)
{
    float d = lattice(p, level);
#if USE_NOISE
    d += erosionStrength() * 0.035 * noise3(p);
#endif
    return d;
}

float distanceField(vec3 p)
{
    float level;
    return distanceField(p, level);
}

vec3 normalAt(vec3 p, float epsilon)
{
    const vec2 k = vec2(1.0, -1.0);
    return normalize(k.xyy * distanceField(p + k.xyy * epsilon) + k.yyx * distanceField(p + k.yyx * epsilon)
                     + k.yxy * distanceField(p + k.yxy * epsilon) + k.xxx * distanceField(p + k.xxx * epsilon));
}

float ambientOcclusion(vec3 p, vec3 n)
{
    float occlusion = 0.0;
    float weight = 1.0;
    for (int i = 1; i <= 5; ++i) {
        float h = 0.03 + 0.09 * float(i);
        occlusion += weight * max(h - distanceField(p + n * h), 0.0);
        weight *= 0.7;
    }
    return clamp(1.0 - 2.2 * occlusion, 0.0, 1.0);
}

float softShadow(vec3 p, vec3 towardsLight)
{
    float light = 1.0;
    float t = 0.02;
    for (int i = 0; i < shadowSteps; ++i) {
        float d = distanceField(p + towardsLight * t);
        light = min(light, 10.0 * d / t);
        if (light < 0.01 || t > 2.5)
            break;
        t += clamp(d, 0.03, 0.4);
    }
    return smoothstep(0.0, 1.0, light);
}

// Colour of the surface by carving level: cool slate on the coarse walls,
// warm sand and copper on the middle levels, amber in the finest holes.
vec3 surfaceColor(float level, vec3 p)
{
    const vec3 byLevel[4] = vec3[4](vec3(0.22, 0.25, 0.31), vec3(0.50, 0.42, 0.33), vec3(0.62, 0.34, 0.18),
                                    vec3(0.85, 0.45, 0.16));
    vec3 color = byLevel[int(level)];
    color *= 0.85 + 0.15 * sin(dot(p, vec3(1.7, 2.3, 1.1)));
    // Each block between the tunnels of the first finer level gets its own
    // shade, from cool to warm, so neighbouring walls read apart.
    vec3 block = floor(p * (3.0 / cellSize));
    float tint = hash3(block).x;
    color *= mix(vec3(0.78, 0.92, 1.15), vec3(1.18, 1.0, 0.82), tint);
#if USE_NOISE
    color = mix(color, vec3(0.75, 0.25, 0.42), 0.5 * erosionStrength());
#endif
    return color;
}

struct Hit {
    float distance; // along the ray, world units; maxDistance on a miss
    float level;
    float glow;     // near misses gathered on the way
};

Hit march(vec3 origin, vec3 direction, float pixelAngle)
{
    Hit hit = Hit(maxDistance, 0.0, 0.0);
    float t = 0.0;
    for (int i = 0; i < maxSteps; ++i) {
        float level;
        footprint = pixelAngle * t;
        float d = distanceField(origin + direction * t, level);
        hit.glow += exp(-40.0 * d) * 0.004 * level;
        if (d < pixelAngle * t + 0.0005) {
            hit.distance = t;
            hit.level = level;
            return hit;
        }
        t += d * 0.9;
        if (t > maxDistance)
            break;
    }
    return hit;
}

vec3 shade(vec3 p, vec3 direction, Hit hit, float pixelAngle)
{
    footprint = pixelAngle * hit.distance;
    vec3 n = normalAt(p, max(0.0005, pixelAngle * hit.distance));
    vec3 albedo = surfaceColor(hit.level, p);
    float occlusion = ambientOcclusion(p, n);

    vec3 toLamp = lightPos - p;
    float lampDistance = length(toLamp);
    toLamp /= lampDistance;
    float lampFalloff = 1.0 / (1.0 + 1.6 * lampDistance * lampDistance);
    float lampDiffuse = max(dot(n, toLamp), 0.0);
    float lampSpecular = pow(max(dot(reflect(direction, n), toLamp), 0.0), 24.0);
    vec3 lamp = vec3(1.0, 0.78, 0.55) * lampFalloff * (lampDiffuse * 0.8 + lampSpecular * 0.5);

    vec3 key = normalize(keyDirection);
    float keyDiffuse = max(dot(n, key), 0.0);
    float shadow = keyDiffuse > 0.0 ? softShadow(p + n * 0.004, key) : 0.0;
    vec3 keyLight = vec3(0.55, 0.70, 1.0) * keyDiffuse * shadow * 1.4;

    vec3 sky = mix(vec3(0.010, 0.008, 0.016), vec3(0.025, 0.04, 0.07), 0.5 + 0.5 * n.y);
    vec3 color = albedo * (lamp + keyLight + sky * occlusion) * mix(0.35, 1.0, occlusion);
    // The finest holes glow from inside.
    float pulse = 0.7 + 0.3 * sin(6.2831853 * 4.0 * phase() + p.x + p.z);
    color += vec3(1.0, 0.42, 0.15) * smoothstep(2.5, 3.0, hit.level) * 0.5 * pulse * (1.0 - occlusion);
    return color;
}

vec3 toneMap(vec3 color)
{
    color = color * (2.51 * color + 0.03) / (color * (2.43 * color + 0.59) + 0.14);
    return pow(clamp(color, 0.0, 1.0), vec3(1.0 / 2.2));
}

void main()
{
    vec3 forward = normalize(camLookAt - camPos);
    vec3 right = normalize(cross(forward, upVector - camPos));
    vec3 up = cross(right, forward);
    float focal = 1.0 / tan(0.5 * verticalFov);
    vec2 uv = (2.0 * gl_FragCoord.xy - res) / res.y;
    vec3 direction = normalize(forward * focal + uv.x * right + uv.y * up);
    float pixelAngle = 1.2 / (res.y * focal);

    Hit hit = march(camPos, direction, pixelAngle);
    vec3 color = fogColor;
    if (hit.distance < maxDistance) {
        vec3 p = camPos + direction * hit.distance;
        color = shade(p, direction, hit, pixelAngle);
    }
    float fog = 1.0 - exp(-0.3 * hit.distance);
    color = mix(color, fogColor, fog);
    color += vec3(0.9, 0.42, 0.2) * hit.glow * 0.35;

    vec3 encoded = toneMap(color);
    fragColor = vec4(encoded + ditherOffset(gl_FragCoord.xy), 1.0);
}
