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
// The two sequences share the lattice and the marching but light it in two
// looks of their own:
//  - USE_NOISE 0 (the first fractal sequence, "time" = its progress): a dusky
//    stone maze. Slate walls with sand and copper in the finer levels, a warm
//    lamp carried by the camera, a cool key light from a fixed direction with
//    soft shadows, amber light glowing out of the finest holes in four slow
//    pulses, and blue fog that swallows the far tunnels.
//  - USE_NOISE 1 (the second one, the climax): a cathedral of light.
//    Lavender walls against a violet haze that blazes white at the end of
//    the tunnel and outlines the edges seen at a grazing angle, cyan light in
//    the finest holes, and erosion that eats pits into the walls where the
//    tiling Perlin texture "noiseTex" rises above a level set by "noiseTime"
//    (the track "fractal.noise"): charred inside, burning magenta at their
//    rims, growing and glowing with the track. The erosion only removes
//    material, so the camera paths' clearance holds at any strength.
// Both gather a glow from near misses along the ray. Where two carving levels
// meet, their colours blend over about a pixel, so the boundaries between
// levels stay smooth. The result is exposed, tone-mapped, display encoded and
// dithered before the 8-bit store.
//
// Keep the lattice constants in step with tools/content/fbx/scenes/
// fractal_paths.py, which checks the camera paths against them.

// post-common.glsl brings hash-common.glsl (mixBits) with it.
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
const int maxSteps = 64;

#if USE_NOISE
const float maxDistance = 12.0; // world units
const float fogDensity = 0.34;  // per world unit: the haze hides the tunnels beyond about 9 units
const float exposure = 1.0;
const float stepScale = 0.8;    // the erosion bends the field, so the march steps shorter
float erosionStrength() { return clamp(noiseTime, 0.0, 1.0); }
#else
const float maxDistance = 10.0; // world units
const float fogDensity = 0.28;  // per world unit: 6 % of the light is left at maxDistance
const float exposure = 1.35;
const float stepScale = 0.9;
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

// Footprint for the occlusion and shadow samples: they leave out the finest
// holes, whose share of the light is too small to see.
const float coarseFootprint = cellSize * holeRatio / 27.0 + 0.001;

// Which carving levels make the surface near a point: the level whose tunnel
// is nearest (0 coarsest), the runner-up, and how much deeper the nearest
// one is (world units; large where only one level counts); and the depth of
// the two coarsest levels alone, which measures how far a point lies inside
// the solid blocks (the finer levels riddle them with holes everywhere).
struct Levels {
    float nearest;
    float next;
    float margin;
    float coarse;
};

// Free-space distance bound of the lattice, and its levels at `p`.
float lattice(vec3 p, out Levels near)
{
    float free = -1e9;
    float second = -1e9;
    near = Levels(0.0, 0.0, 0.0, -1e9);
    float size = cellSize;
    for (int i = 0; i < levels; ++i) {
        if (i > 0 && size * holeRatio < footprint)
            break;
        vec3 cell = mod(p + 0.5 * size, size) - 0.5 * size;
        float depth = tunnels(cell, size * holeRatio);
        if (i < 2)
            near.coarse = max(near.coarse, depth);
        if (depth > free) {
            second = free;
            near.next = near.nearest;
            free = depth;
            near.nearest = float(i);
        } else if (depth > second) {
            second = depth;
            near.next = float(i);
        }
        size /= 3.0;
    }
    near.margin = free - second;
    return free;
}

#if USE_NOISE
// Three tiling Perlin lookups on planes through the point, about -0.6..0.6;
// they drift slowly with the erosion strength, so the pits wander as they
// grow and shrink.
float noise3(vec3 p)
{
    vec2 slide = vec2(0.11, -0.07) * noiseTime;
    float a = texture(noiseTex, p.xy * 0.21 + slide).r;
    float b = texture(noiseTex, p.zy * 0.17 - slide.yx).r;
    float c = texture(noiseTex, p.xz * 0.43 + slide * 2.0).r;
    return 0.45 * a + 0.35 * b + 0.2 * c;
}

const float biteDepth = 0.16; // world units: how deep a pit reaches into the wall at most

// Free space the erosion eats out of the material, given the depth `coarse`
// of the two coarsest levels at `p`: positive inside the pits, where the
// noise rises above a level that sinks as the strength grows, and never
// deeper than `biteDepth` into the solid blocks, so the walls are bitten,
// not pierced.
float erosion(vec3 p, float coarse)
{
    float level = mix(0.62, 0.10, erosionStrength());
    return min((noise3(p) - level) * 0.3, coarse + biteDepth);
}
#endif

float distanceField(vec3 p, out Levels near)
{
    float d = lattice(p, near);
#if USE_NOISE
    d = max(d, erosion(p, near.coarse));
#endif
    return d;
}

float distanceField(vec3 p)
{
    Levels near;
    return distanceField(p, near);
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
    for (int i = 1; i <= 3; ++i) {
        float h = 0.03 + 0.14 * float(i);
        occlusion += weight * max(h - distanceField(p + n * h), 0.0);
        weight *= 0.7;
    }
    return clamp(1.0 - 2.4 * occlusion, 0.0, 1.0);
}

// A fixed random value in [0, 1) for the block with integer coordinates
// `block`.
float blockHash(ivec3 block)
{
    uvec3 bits = uvec3(block);
    return float(mixBits(bits.x ^ mixBits(bits.y ^ mixBits(bits.z))) >> 8u) * (1.0 / 16777216.0);
}

// A smooth random shade per block between the tunnels of the first finer
// level, 0..1: hashed at the block corners and blended across each block,
// so neighbouring walls read apart without a seam where two blocks meet.
float blockShade(vec3 p)
{
    vec3 x = p * (3.0 / cellSize);
    vec3 floorX = floor(x);
    ivec3 corner = ivec3(floorX);
    vec3 f = x - floorX;
    f = f * f * (3.0 - 2.0 * f);
    float c000 = blockHash(corner);
    float c100 = blockHash(corner + ivec3(1, 0, 0));
    float c010 = blockHash(corner + ivec3(0, 1, 0));
    float c110 = blockHash(corner + ivec3(1, 1, 0));
    float c001 = blockHash(corner + ivec3(0, 0, 1));
    float c101 = blockHash(corner + ivec3(1, 0, 1));
    float c011 = blockHash(corner + ivec3(0, 1, 1));
    float c111 = blockHash(corner + ivec3(1, 1, 1));
    float bottom = mix(mix(c000, c100, f.x), mix(c010, c110, f.x), f.y);
    float top = mix(mix(c001, c101, f.x), mix(c011, c111, f.x), f.y);
    return mix(bottom, top, f.z);
}

// Albedo of one carving level.
vec3 levelColor(float level)
{
#if USE_NOISE
    // Pale stone on the coarse walls, cooling to blue-grey in the finer ones.
    const vec3 byLevel[4] = vec3[4](vec3(0.50, 0.46, 0.58), vec3(0.44, 0.46, 0.60), vec3(0.36, 0.44, 0.60),
                                    vec3(0.36, 0.56, 0.70));
#else
    // Slate on the coarse walls, warm sand and copper on the middle levels,
    // amber in the finest holes.
    const vec3 byLevel[4] = vec3[4](vec3(0.14, 0.27, 0.54), vec3(0.62, 0.47, 0.32), vec3(0.74, 0.38, 0.17),
                                    vec3(0.90, 0.50, 0.18));
#endif
    return byLevel[int(level)];
}

// How much of the level's light glows out of it: only the finest holes.
float levelGlow(float level)
{
    return step(2.5, level);
}

// Share of the runner-up level in the surface's material: a half where both
// levels meet, none a pixel or more away from the crease.
float runnerUpShare(Levels near, float pixelSize)
{
    return 0.5 * (1.0 - smoothstep(0.0, 1.5 * pixelSize, near.margin));
}

vec3 surfaceColor(Levels near, float share, vec3 p)
{
    vec3 color = mix(levelColor(near.nearest), levelColor(near.next), share);
    color *= 0.85 + 0.15 * sin(dot(p, vec3(1.7, 2.3, 1.1)));
#if USE_NOISE
    color *= mix(0.86, 1.1, blockShade(p));
#else
    color *= mix(vec3(0.80, 0.92, 1.12), vec3(1.15, 1.0, 0.84), blockShade(p));
#endif
    return color;
}

#if !USE_NOISE
const int shadowSteps = 14;
const vec3 keyDirection = vec3(0.48, 0.74, 0.47); // towards the key light, normalised below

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
#endif

// The colour of the air along `direction`, which the fog fades towards.
vec3 hazeColor(vec3 direction, vec3 forward)
{
    float ahead = max(dot(direction, forward), 0.0);
#if USE_NOISE
    // Deep violet at the sides, blazing cyan-white at the end of the tunnel.
    vec3 haze = mix(vec3(0.05, 0.02, 0.10), vec3(0.22, 0.12, 0.42), pow(ahead, 4.0));
    return haze + vec3(0.75, 0.95, 1.15) * pow(ahead, 64.0) * (1.6 + 0.8 * erosionStrength());
#else
    // Night blue, a little lighter down the tunnel.
    return mix(vec3(0.014, 0.024, 0.055), vec3(0.030, 0.055, 0.11), pow(ahead, 6.0));
#endif
}

struct Hit {
    float distance; // along the ray, world units; maxDistance on a miss
    Levels near;
    float glow;     // near misses gathered on the way
};

Hit march(vec3 origin, vec3 direction, float pixelAngle)
{
    Hit hit = Hit(maxDistance, Levels(0.0, 0.0, 0.0, 0.0), 0.0);
    float t = 0.0;
    for (int i = 0; i < maxSteps; ++i) {
        Levels near;
        footprint = pixelAngle * t;
        float d = distanceField(origin + direction * t, near);
        hit.glow += exp(-40.0 * d) * 0.004 * near.nearest;
        if (d < 1.8 * pixelAngle * t + 0.0005) {
            hit.distance = t;
            hit.near = near;
            return hit;
        }
        t += d * stepScale;
        if (t > maxDistance)
            break;
    }
    return hit;
}

// Light from the camera's lamp: warm in the first sequence, cool white in
// the second.
vec3 lampLight(vec3 p, vec3 n, vec3 direction)
{
    vec3 toLamp = lightPos - p;
    float lampDistance = length(toLamp);
    toLamp /= lampDistance;
    float falloff = 1.0 / (1.0 + 0.9 * lampDistance * lampDistance);
    float diffuse = max(dot(n, toLamp), 0.0);
    float specular = pow(max(dot(reflect(direction, n), toLamp), 0.0), 24.0);
#if USE_NOISE
    return vec3(0.70, 0.80, 1.0) * falloff * (diffuse * 0.7 + specular * 0.6);
#else
    return vec3(1.0, 0.76, 0.52) * falloff * (diffuse * 1.1 + specular * 0.5);
#endif
}

#if USE_NOISE
// Where the erosion made the surface at `p`: `x` 1 inside a pit and 0 on the
// lattice's own walls, `y` how deep into the solid block the pit has eaten
// there (world units).
vec2 pitAt(vec3 p)
{
    Levels near;
    float wall = lattice(p, near);
    float carved = erosion(p, near.coarse);
    return vec2(smoothstep(-0.01, 0.01, carved - wall), max(-near.coarse, 0.0));
}

vec3 shade(vec3 p, vec3 direction, vec3 forward, Hit hit, float pixelAngle)
{
    float pixelSize = pixelAngle * hit.distance;
    footprint = pixelSize;
    vec3 n = normalAt(p, max(0.0005, pixelSize));
    float share = runnerUpShare(hit.near, pixelSize);
    vec3 albedo = surfaceColor(hit.near, share, p);
    footprint = max(pixelSize, coarseFootprint);
    float occlusion = ambientOcclusion(p, n);
    // The pits are charred dark inside and burn at their rims, where they
    // have only just eaten into the wall; the burning follows the erosion.
    vec2 pit = pitAt(p);
    albedo *= 1.0 - 0.7 * pit.x * smoothstep(0.02, 0.08, pit.y);
    float burning = pit.x * (1.0 - smoothstep(0.0, 0.06, pit.y)) * (0.6 + erosionStrength());

    // Edges seen at a grazing angle catch the haze behind them, so the
    // walls stand out against the glow like backlit silhouettes.
    float facing = 1.0 - max(dot(n, -direction), 0.0);
    vec3 rim = hazeColor(direction, forward) * pow(facing, 3.0) * 1.4;
    vec3 sky = mix(vec3(0.04, 0.02, 0.08), vec3(0.10, 0.09, 0.20), 0.5 + 0.5 * dot(n, forward));
    vec3 color = albedo * (lampLight(p, n, direction) + sky * occlusion) * mix(0.3, 1.0, occlusion);
    color += rim * occlusion * 0.8;

    float glow = mix(levelGlow(hit.near.nearest), levelGlow(hit.near.next), share) * (1.0 - pit.x);
    float pulse = 0.6 + 0.4 * erosionStrength();
    color += vec3(0.25, 0.85, 1.0) * glow * 0.7 * pulse * (1.0 - occlusion);
    color += vec3(1.0, 0.22, 0.42) * 2.2 * burning;
    return color;
}
#else
vec3 shade(vec3 p, vec3 direction, vec3 forward, Hit hit, float pixelAngle)
{
    float pixelSize = pixelAngle * hit.distance;
    footprint = pixelSize;
    vec3 n = normalAt(p, max(0.0005, pixelSize));
    float share = runnerUpShare(hit.near, pixelSize);
    vec3 albedo = surfaceColor(hit.near, share, p);
    footprint = max(pixelSize, coarseFootprint);
    float occlusion = ambientOcclusion(p, n);

    vec3 key = normalize(keyDirection);
    float keyDiffuse = max(dot(n, key), 0.0);
    float shadow = keyDiffuse > 0.0 ? softShadow(p + n * 0.004, key) : 0.0;
    vec3 keyLight = vec3(0.55, 0.72, 1.0) * keyDiffuse * shadow * 1.5;

    vec3 sky = mix(vec3(0.020, 0.018, 0.030), vec3(0.04, 0.07, 0.13), 0.5 + 0.5 * n.y);
    vec3 color = albedo * (lampLight(p, n, direction) + keyLight + sky * occlusion) * mix(0.35, 1.0, occlusion);
    // The finest holes glow from inside, in four slow pulses.
    float glow = mix(levelGlow(hit.near.nearest), levelGlow(hit.near.next), share);
    float pulse = 0.7 + 0.3 * sin(6.2831853 * 4.0 * time + p.x + p.z);
    color += vec3(1.0, 0.45, 0.15) * glow * 0.6 * pulse * (1.0 - occlusion);
    return color;
}
#endif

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
    vec3 haze = hazeColor(direction, forward);
    vec3 color = haze;
    if (hit.distance < maxDistance) {
        vec3 p = camPos + direction * hit.distance;
        color = shade(p, direction, forward, hit, pixelAngle);
    }
    color = mix(color, haze, 1.0 - exp(-fogDensity * hit.distance));
#if USE_NOISE
    color += vec3(0.45, 0.85, 1.0) * hit.glow * 0.5;
#else
    color += vec3(0.9, 0.42, 0.2) * hit.glow * 0.35;
#endif

    vec3 encoded = toneMap(color * exposure);
    fragColor = vec4(encoded + ditherOffset(gl_FragCoord.xy), 1.0);
}
