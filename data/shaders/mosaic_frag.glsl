#version 330 core
// Fragment stage of the intro mosaics: the tile's piece of the picture,
// sunk into the sky's haze as far as the vertex stage found (so that far
// tiles read as far and the mosaic stands in the same light as the
// backdrop), with a thin lit rim on tiles that have left the picture's
// plane, which catches the key light as they tumble past. Flat tiles have
// no rim, so the assembled picture shows no grid.
//   tex0: the mosaic's picture.

#include "post-common.glsl"

uniform sampler2D tex0;

in vec2 texCoord;   // picture coordinates of the tile's piece
in vec2 tileCoord;  // 0..1 across the tile
in vec3 fogColor;   // the sky behind the tile
in float fog;       // 0 clear air .. 1 all sky
in float tileLift;  // 0 in the picture's plane, 1 well out of it

out vec4 fragColor;

void main()
{
    vec4 picture = texture(tex0, texCoord);
    vec2 fromEdge = min(tileCoord, 1.0 - tileCoord);
    vec2 px = max(fwidth(tileCoord), vec2(1e-4));
    float rim = 1.0 - smoothstep(0.0, 1.5, min(fromEdge.x / px.x, fromEdge.y / px.y));
    vec3 rgb = picture.rgb + tileLift * rim * vec3(0.16, 0.26, 0.32);
    rgb = mix(rgb, fogColor, fog);
    fragColor = vec4(rgb + ditherOffset(gl_FragCoord.xy), picture.a);
}
