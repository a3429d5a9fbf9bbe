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
flat in float tileLift; // 0 in the picture's plane, 1 well out of it

out vec4 fragColor;

// How much of the lit rim covers this pixel: 1 on the tile's edge, 0 from
// 1.5 pixels inside it.
float rim()
{
    vec2 fromEdge = min(tileCoord, 1.0 - tileCoord);
    vec2 px = max(fwidth(tileCoord), vec2(1e-4));
    return 1.0 - smoothstep(0.0, 1.5, min(fromEdge.x / px.x, fromEdge.y / px.y));
}

void main()
{
    vec4 picture = texture(tex0, texCoord);
    vec3 rgb = picture.rgb;
    // The same for the whole tile, so the branch never splits a tile's
    // pixels and the rim's screen-space derivatives stay defined; flat
    // tiles (most of the assembled cards) skip the rim's work.
    if (tileLift > 0.0)
        rgb += tileLift * rim() * vec3(0.16, 0.26, 0.32);
    rgb = mix(rgb, fogColor, fog);
    fragColor = vec4(rgb + ditherOffset(gl_FragCoord.xy), picture.a);
}
