// The intro's sky (included, never compiled on its own): the colour seen
// along a world-space direction, shared by the backdrop and the fog of the
// mosaic tiles so that far tiles sink into exactly the light behind them.
// A deep navy vault over a blue-green haze that thickens towards the
// horizon, a cold key light above and to the left of the credits card
// (which the camera keeps in view as it turns to the title) and a faint
// warm counter-light low on the other side.

const vec3 skyKeyDirection = vec3(-0.55, 0.30, -0.78);  // towards the cold key light
const vec3 skyWarmDirection = vec3(0.70, -0.20, -0.68); // towards the warm counter-light

vec3 introSky(vec3 direction)
{
    vec3 d = normalize(direction);
    float horizon = 1.0 - abs(d.y);
    vec3 vault = mix(vec3(0.020, 0.030, 0.058), vec3(0.030, 0.052, 0.095), smoothstep(-0.6, 0.5, d.y));
    vec3 haze = vec3(0.055, 0.110, 0.140) * pow(horizon, 5.0);
    float key = max(dot(d, normalize(skyKeyDirection)), 0.0);
    vec3 keyLight = vec3(0.12, 0.22, 0.30) * pow(key, 10.0) + vec3(0.06, 0.10, 0.13) * pow(key, 3.0);
    float warm = max(dot(d, normalize(skyWarmDirection)), 0.0);
    vec3 warmLight = vec3(0.13, 0.060, 0.032) * pow(warm, 5.0);
    return vault + haze + keyLight + warmLight;
}
