#version 330 core
// Fragment stage of the forward renderer's unlit and light passes.
//
// Without a light define it draws the unlit surface: emissive colour plus the
// diffuse colour times the diffuse map. With one of USE_DIRECTIONAL_LIGHT,
// USE_POINT_LIGHT or USE_SPOT_LIGHT it returns what that one light adds to
// the surface (the passes blend it additively over the ambient pass):
// normalised Blinn-Phong in eye space, with the diffuse share reduced by what
// the specular colour reflects so the sum never exceeds the incoming light.
//
// Light shape: directional lights shine along ".direction"; point and spot
// lights fade smoothly to zero at ".decay" (world units); spot lights fade
// from full at ".innerAngleCos" to nothing at ".outerAngleCos". Shadow maps
// are read with hardware depth comparison over a 4 x 4 grid of bilinear taps
// (a smooth 5-texel-wide filter). Each tap compares against the receiver's
// own plane extended to that tap, and the receiver is pushed out along its
// normal by a slope-scaled part of a texel, so the wide filter never finds
// the surface below itself (no acne) while the polygon offset of the shadow
// pass stays small (no visible gap between a caster and its shadow).
//
// Defines: USE_DIFFUSE_MAP, USE_SPECULAR_MAP, USE_NORMAL_MAP, USE_SHADOW_MAP,
// USE_COOKIE_MAP, the light kind, OUTPUT_FRAGMENT_NORMAL (eye-space normal in
// output 1) and OUTPUT_FRAGMENT_DEPTH (linear depth in output 2).

#include "post-common.glsl"

#if defined(USE_DIRECTIONAL_LIGHT) || defined(USE_POINT_LIGHT) || defined(USE_SPOT_LIGHT)
#define USE_LIGHT 1
#endif

struct MaterialParameters {
    vec3 emissive;   // linear RGB
    vec3 ambient;    // linear RGB
    vec3 diffuse;    // linear RGB
    vec3 specular;   // linear RGB
    float shininess; // Blinn-Phong exponent
    float opacity;   // 0 transparent .. 1 opaque
};

struct LightParameters {
    vec3 position;       // eye space
    vec3 direction;      // eye space, not normalised
    vec3 color;          // linear RGB
    float intensity;
    float decay;         // distance where point and spot lights reach zero, world units
    float innerAngleCos; // cosine of the inner cone's half-angle
    float outerAngleCos; // cosine of the outer cone's half-angle
};

uniform MaterialParameters uMaterial;
uniform LightParameters uLight;
uniform float uNearPlane; // camera near plane, world units
uniform float uFarPlane;  // camera far plane, world units
uniform mat4 lightProjMatrix; // light eye to light clip
uniform mat4 lightMatrix;     // world to light clip
uniform mat4 viewMatrix;      // world to eye, rigid
uniform float uRcpShadowSize; // 1 / shadow map size, texels

uniform sampler2D diffuseSampler;
uniform sampler2D specularSampler;
uniform sampler2D normalSampler;
uniform sampler2D cookieSampler;
uniform sampler2DShadow shadowSampler;

in vec3 eyePosition;
in vec3 eyeNormal;
in vec2 texCoord;
#ifdef USE_NORMAL_MAP
in vec4 eyeTangent;
#endif
#if defined(USE_SHADOW_MAP) || defined(USE_COOKIE_MAP)
in vec3 worldPosition;
in vec3 worldNormal;
#endif

layout(location = 0) out vec4 fragColor;
#ifdef OUTPUT_FRAGMENT_NORMAL
layout(location = 1) out vec4 fragNormal; // eye-space unit normal, xyz in 0..1
#endif
#ifdef OUTPUT_FRAGMENT_DEPTH
layout(location = 2) out vec4 fragDepth; // 0 at the near plane .. 1 at the far plane
#endif

vec4 albedo()
{
    vec4 color = vec4(uMaterial.diffuse, uMaterial.opacity);
#ifdef USE_DIFFUSE_MAP
    color *= texture(diffuseSampler, texCoord);
#endif
    return color;
}

// The normal facing the viewer, so both sides of open surfaces shade alike:
// turned round only on the back of a triangle where it also points away
// from the eye. The winding alone does not decide, because generated meshes
// (the growing tubes) give some sides clockwise triangles with outward
// normals; the direction alone does not either, because interpolated
// normals at a smooth silhouette lean away from the eye on the front.
vec3 facingNormal()
{
    vec3 n = normalize(eyeNormal);
    bool awayFromEye = dot(n, -eyePosition) < 0.0;
    return !gl_FrontFacing && awayFromEye ? -n : n;
}

vec3 shadingNormal(vec3 geometricNormal)
{
#ifdef USE_NORMAL_MAP
    vec3 t = normalize(eyeTangent.xyz - geometricNormal * dot(geometricNormal, eyeTangent.xyz));
    vec3 b = cross(geometricNormal, t) * eyeTangent.w;
    vec3 tangentSpace = texture(normalSampler, texCoord).xyz * 2.0 - 1.0;
    return normalize(mat3(t, b, geometricNormal) * tangentSpace);
#else
    return geometricNormal;
#endif
}

#ifdef USE_LIGHT

// 1 at the light, falling smoothly to 0 at `decay` with a zero slope there.
float distanceFalloff(float distance)
{
    float x = clamp(distance / max(uLight.decay, 1e-4), 0.0, 1.0);
    float window = 1.0 - x * x;
    return window * window;
}

float coneFalloff(vec3 towardsLight)
{
    float cosAngle = dot(-towardsLight, normalize(uLight.direction));
    float width = max(uLight.innerAngleCos - uLight.outerAngleCos, 1e-4);
    float t = clamp((cosAngle - uLight.outerAngleCos) / width, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Unit vector from the surface towards the light, and the light's
// attenuation at the surface in `attenuation`.
vec3 towardsLight(out float attenuation)
{
#ifdef USE_DIRECTIONAL_LIGHT
    attenuation = 1.0;
    return normalize(-uLight.direction);
#else
    vec3 offset = uLight.position - eyePosition;
    float distance = length(offset);
    vec3 l = offset / max(distance, 1e-6);
    attenuation = distanceFalloff(distance);
#ifdef USE_SPOT_LIGHT
    attenuation *= coneFalloff(l);
#endif
    return l;
#endif
}

#if defined(USE_SHADOW_MAP) || defined(USE_COOKIE_MAP)
// The surface point projected into the light's clip space, pushed out along
// its normal by `texelsOut` shadow texels (a texel's size in world units
// grows with the distance from a perspective light; clip w is that
// distance, and 1 for an orthographic light).
vec4 lightClipPosition(float texelsOut)
{
    vec4 clip = lightMatrix * vec4(worldPosition, 1.0);
    float texelSize = 2.0 * clip.w * uRcpShadowSize / lightProjMatrix[0][0];
    vec3 pushed = worldPosition + normalize(worldNormal) * (texelsOut * texelSize);
    return lightMatrix * vec4(pushed, 1.0);
}
#endif

#ifdef USE_SHADOW_MAP
// The surface point in shadow-map coordinates (x, y texture, z depth, all
// 0..1), pushed out along the normal by a slope-scaled half to two texels,
// and in `depthSlope` how the surface's depth changes per texture unit along
// x and y. The slope comes from screen-space derivatives, so this runs in
// uniform control flow, before any early return.
vec3 shadowCoordinates(vec3 l, out vec2 depthSlope)
{
    float cosIncidence = abs(dot(normalize(worldNormal), normalize(transpose(mat3(viewMatrix)) * l)));
    float slope = sqrt(max(1.0 - cosIncidence * cosIncidence, 0.0));
    vec4 clip = lightClipPosition(0.5 + 1.5 * slope);
    vec3 coordinates = clip.xyz / clip.w * 0.5 + 0.5;
    if (clip.w <= 0.0)
        coordinates = vec3(0.5, 0.5, 2.0); // behind the light: always in shadow
    vec3 dx = dFdx(coordinates);
    vec3 dy = dFdy(coordinates);
    mat2 screenToTexture = mat2(dx.x, dy.x, dx.y, dy.y); // rows: dx.xy, dy.xy
    float determinant = determinant(screenToTexture);
    depthSlope = abs(determinant) > 1e-14 ? inverse(screenToTexture) * vec2(dx.z, dy.z) : vec2(0.0);
    // Silhouettes give wild slopes; no correction exceeds 1 % of the depth
    // range per texel.
    float limit = 0.01 / uRcpShadowSize;
    depthSlope = clamp(depthSlope, -limit, limit);
    return coordinates;
}

// Share of the light that reaches the surface, 0..1: a 4 x 4 grid of
// bilinear depth comparisons, each against the receiver's own plane
// extended to the tap, so the taps beside a sloped surface do not shadow it.
float shadowVisibility(vec3 coordinates, vec2 depthSlope)
{
    if (coordinates.z > 1.0)
        return 0.0;
    if (any(lessThan(coordinates.xy, vec2(0.0))) || any(greaterThan(coordinates.xy, vec2(1.0))))
        return 1.0;
    float sum = 0.0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            vec2 offset = (vec2(x, y) - 1.5) * uRcpShadowSize;
            float depth = coordinates.z + dot(depthSlope, offset);
            sum += texture(shadowSampler, vec3(coordinates.xy + offset, depth));
        }
    return sum * (1.0 / 16.0);
}
#endif

#ifdef USE_COOKIE_MAP
// The light's projected image at the surface; black outside it.
vec3 cookieColor()
{
    vec4 clip = lightClipPosition(0.0);
    if (clip.w <= 0.0)
        return vec3(0.0);
    vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
        return vec3(0.0);
    return texture(cookieSampler, uv).rgb;
}
#endif

vec3 litColor(vec3 diffuseColor, vec3 l, float attenuation, float visibility)
{
    vec3 geometricNormal = facingNormal();
    vec3 n = shadingNormal(geometricNormal);
    float cosIncidence = dot(n, l);
    if (cosIncidence <= 0.0 || attenuation <= 0.0)
        return vec3(0.0);
    vec3 radiance = uLight.color * uLight.intensity * attenuation * visibility;
#ifdef USE_COOKIE_MAP
    radiance *= cookieColor();
#endif
    vec3 specularColor = uMaterial.specular;
#ifdef USE_SPECULAR_MAP
    specularColor *= texture(specularSampler, texCoord).rgb;
#endif
    vec3 v = normalize(-eyePosition);
    vec3 h = normalize(l + v);
    float exponent = max(uMaterial.shininess, 1.0);
    // (n + 8) / 8 keeps the lobe's reflected energy constant as it narrows
    // (the 1/pi of both terms is folded into the light's radiance).
    float lobe = (exponent + 8.0) / 8.0 * pow(max(dot(n, h), 0.0), exponent);
    float reflected = max(max(specularColor.r, specularColor.g), specularColor.b);
    vec3 brdf = diffuseColor * (1.0 - clamp(reflected, 0.0, 1.0)) + specularColor * lobe;
    return radiance * brdf * cosIncidence;
}

#endif

void main()
{
    vec4 surface = albedo();
#ifdef USE_LIGHT
    float attenuation;
    vec3 l = towardsLight(attenuation);
    float visibility = 1.0;
#ifdef USE_SHADOW_MAP
    vec2 depthSlope;
    vec3 coordinates = shadowCoordinates(l, depthSlope);
    if (attenuation > 0.0)
        visibility = shadowVisibility(coordinates, depthSlope);
#endif
    vec3 color = litColor(surface.rgb, l, attenuation, visibility);
#else
    vec3 color = uMaterial.emissive + surface.rgb;
#endif
    fragColor = vec4(color + ditherOffset(gl_FragCoord.xy), surface.a);
#ifdef OUTPUT_FRAGMENT_NORMAL
    fragNormal = vec4(facingNormal() * 0.5 + 0.5, 1.0);
#endif
#ifdef OUTPUT_FRAGMENT_DEPTH
    float linearDepth = (-eyePosition.z - uNearPlane) / (uFarPlane - uNearPlane);
    fragDepth = vec4(vec3(linearDepth), 1.0);
#endif
}
