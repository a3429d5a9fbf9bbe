#version 330 core
// Vertex stage of the intro mosaics: one instance per tile. The tile's model
// matrix (locations 8-11) places the shared unit quad at its column, row and
// depth in the mosaic node's space, then the node's matrices take it to the
// screen; the tile's texture matrix (locations 12-15) maps the quad's 0..1
// texture coordinates onto its piece of the picture. The haze that far tiles
// sink into is worked out here, once per corner (a tile is small against
// the sky's gradients): the sky's colour along the view ray and how much of
// it lies between the eye and the tile. Pairs with mosaic_frag.glsl, which
// also gets how far the tile has left the picture's plane.

#include "intro-sky.glsl"

layout(location = 0) in vec4 inPosition;       // quad corner, model space
layout(location = 4) in vec2 inTexCoord;       // 0..1 across the quad
layout(location = 8) in mat4 tileMatrix;       // tile to node space
layout(location = 12) in mat4 tileTextureMatrix; // quad to picture coordinates

uniform mat4 worldViewMatrix;     // node to eye
uniform mat4 viewMatrix;          // world to eye (rigid)
uniform mat4 worldViewProjMatrix; // node to clip

out vec2 texCoord;
out vec2 tileCoord;
out vec3 fogColor; // the sky behind the tile
out float fog;     // 0 clear air .. 1 all sky
flat out float tileLift; // 0 in the picture's plane, 1 well out of it (the same at every corner)

const float fogStart = 50.0;    // world units of clear air in front of the eye
const float fogDensity = 0.011; // per world unit beyond that

void main()
{
    vec4 node = tileMatrix * vec4(inPosition.xyz, 1.0);
    vec3 eye = (worldViewMatrix * node).xyz;
    float distance = length(eye);
    texCoord = (tileTextureMatrix * vec4(inTexCoord, 0.0, 1.0)).xy;
    tileCoord = inTexCoord;
    fogColor = introSky(transpose(mat3(viewMatrix)) * (eye / max(distance, 1e-4)));
    fog = 1.0 - exp(-max(distance - fogStart, 0.0) * fogDensity);
    tileLift = clamp(abs(tileMatrix[3].z) * 0.25, 0.0, 1.0);
    gl_Position = worldViewProjMatrix * node;
}
