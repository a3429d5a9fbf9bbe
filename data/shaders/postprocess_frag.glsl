#version 330 core
// The film grade of every frame, from the finished scene picture to the
// screen: lens (chromatic aberration, vignette), print (gamma), grain on top
// in display space, then the flash laid over everything. Alpha carries the
// luma of the graded picture without its grain: the FXAA pass that may
// follow finds edges in it, so it smooths edges and leaves the grain alone.
//   colorTexture:        the scene picture.
//   noiseTexture:        512x512 single-channel tileable gradient noise,
//                        values roughly -1..1, 8 noise cells per texture width.
//   gammaCoef:           output = input ^ (1 / gammaCoef); 1 leaves it as it is,
//                        above 1 lifts the mid-tones.
//   vignet:              x = how far the darkening reaches in from the corners
//                        (fraction of the centre-to-corner distance), y = how
//                        much the corners are darkened (0..1).
//   chromaticVisibility: 0..1, fades the colour fringes in and out.
//   chromaticStrength:   size of the fringes; 1 shifts red and blue apart by
//                        about 1 % of the picture at the corners.
//   chromaticVariation:  x = how much the fringe size wobbles over time
//                        (0 steady, 1 between none and double), y = how much
//                        it wobbles from row to row (a ragged horizontal tear).
//   flashColor:          rgb = colour of the flash, a = its strength 0..1.
//   time:                show time in seconds; steps the grain at 24 frames
//                        per second, like film running through a projector.
//   noiseTime:           a slow random walk in -1..1; drifts the grain and the
//                        fringe size.

#include "post-common.glsl"

uniform sampler2D colorTexture;
uniform sampler2D noiseTexture;
uniform float gammaCoef;
uniform vec2 vignet;
uniform float chromaticVisibility;
uniform float chromaticStrength;
uniform vec2 chromaticVariation;
uniform vec4 flashColor;
uniform float time;
uniform float noiseTime;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

const float fringeScale = 0.012;   // red/blue shift at the corners per unit of strength, texture coordinates
const float tearScale = 0.004;     // extra horizontal shift per unit of row variation, texture coordinates
const float grainAmount = 0.07;    // grain contrast in the mid-tones
const float grainFrameRate = 24.0; // grain patterns per second
const float grainCellsPerPixel = 0.6; // noise cells per pixel: adjacent pixels get unrelated grain

float noiseAt(vec2 uv)
{
    return textureLod(noiseTexture, fract(uv), 0.0).r;
}

// The scene with red pushed outwards and blue inwards along the line from
// the centre; `amount` scales the shift, `tear` adds a sideways shift.
vec3 fringedScene(float amount, float tear)
{
    vec2 shift = (texCoord - 0.5) * (2.0 * fringeScale * amount) + vec2(tear, 0.0);
    float red = texture(colorTexture, clampToTexels(colorTexture, texCoord + shift)).r;
    vec4 centre = texture(colorTexture, texCoord);
    float blue = texture(colorTexture, clampToTexels(colorTexture, texCoord - shift)).b;
    return vec3(red, centre.g, blue);
}

vec3 chromaticAberration()
{
    float amount = chromaticVisibility * chromaticStrength
                 * max(1.0 + chromaticVariation.x * noiseTime, 0.0);
    float rowNoise = noiseAt(vec2(time * 0.2, texCoord.y * 4.0));
    float tear = chromaticVariation.y * rowNoise * tearScale * amount;
    return fringedScene(amount, tear);
}

// 1 in the middle, falling smoothly to 1 - vignet.y in the corners.
float vignette()
{
    float fromCentre = length(texCoord - 0.5) * sqrt(2.0); // 0 centre, 1 corners
    float fall = smoothstep(1.0 - vignet.x, 1.0, fromCentre);
    return 1.0 - vignet.y * fall * fall;
}

// Film grain: two decorrelated high-frequency readings of the noise, so
// neither one's tiling shows; a new pattern each film frame, drifting with
// noiseTime in between; strongest in the mid-tones, as on film. `rgb` is
// display-encoded, so the grain looks equally strong at every level.
vec3 addGrain(vec3 rgb)
{
    float frame = floor(time * grainFrameRate);
    vec2 jump = fract(vec2(0.7548777, 0.5698403) * frame);
    vec2 drift = vec2(0.31, -0.17) * noiseTime;
    vec2 p = gl_FragCoord.xy * (grainCellsPerPixel / 8.0); // noise cells are 1/8 of the texture
    float first = noiseAt(mat2(0.8, 0.6, -0.6, 0.8) * p + jump + drift);
    float second = noiseAt(mat2(-0.28, 0.96, -0.96, -0.28) * p * 1.37 - jump.yx + drift.yx);
    float y = luma(rgb);
    float response = 0.3 + 2.8 * y * (1.0 - y);
    return rgb + (first + second) * (0.5 * grainAmount * response);
}

void main()
{
    vec3 graded = chromaticAberration() * vignette();
    graded = pow(clamp(graded, 0.0, 1.0), vec3(1.0 / max(gammaCoef, 1e-3)));
    float flash = clamp(flashColor.a, 0.0, 1.0);
    vec3 rgb = addGrain(graded) + ditherOffset(gl_FragCoord.xy);
    float edgeLuma = luma(mix(graded, flashColor.rgb, flash));
    fragColor = vec4(mix(rgb, flashColor.rgb, flash), edgeLuma);
}
