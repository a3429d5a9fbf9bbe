// The intro's sky (included, never compiled on its own): the colour seen
// along a world-space direction, shared by the backdrop and the fog of the
// mosaic tiles so that far tiles sink into exactly the light behind them.
// A deep navy vault over a blue-green haze that thickens towards the
// horizon, a cold key light above and to the left of the credits card
// (which the camera keeps in view as it turns to the title) and a faint
// warm counter-light low on the other side. Powers are written out as
// products: the backdrop runs this for every pixel on a software renderer.

const vec3 skyKeyDirection = vec3(-0.5498, 0.2999, -0.7796);  // unit, towards the cold key light
const vec3 skyWarmDirection = vec3(0.7027, -0.2008, -0.6826); // unit, towards the warm counter-light

// `d`: unit direction.
vec3 introSky(vec3 d)
{
    float horizon = 1.0 - abs(d.y);
    float horizon2 = horizon * horizon;
    vec3 vault = mix(vec3(0.020, 0.030, 0.058), vec3(0.030, 0.052, 0.095), smoothstep(-0.6, 0.5, d.y));
    vec3 haze = vec3(0.055, 0.110, 0.140) * (horizon2 * horizon2 * horizon);
    float key = max(dot(d, skyKeyDirection), 0.0);
    float key2 = key * key;
    float key8 = key2 * key2 * key2 * key2;
    vec3 keyLight = vec3(0.12, 0.22, 0.30) * (key8 * key2) + vec3(0.06, 0.10, 0.13) * (key2 * key);
    float warm = max(dot(d, skyWarmDirection), 0.0);
    float warm2 = warm * warm;
    vec3 warmLight = vec3(0.13, 0.060, 0.032) * (warm2 * warm2 * warm);
    return vault + haze + keyLight + warmLight;
}
