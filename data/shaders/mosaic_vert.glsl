#version 330 core
// Vertex stage of the intro mosaics: one instance per tile. The tile's model
// matrix (locations 8-11) places the shared unit quad at its column, row and
// depth in the mosaic node's space, then the node's matrices take it to the
// screen; the tile's texture matrix (locations 12-15) maps the quad's 0..1
// texture coordinates onto its piece of the picture. Pairs with
// mosaic_frag.glsl, which also gets the fog's inputs (the world direction
// from the eye and the distance) and how far the tile has left the
// picture's plane.

layout(location = 0) in vec4 inPosition;       // quad corner, model space
layout(location = 4) in vec2 inTexCoord;       // 0..1 across the quad
layout(location = 8) in mat4 tileMatrix;       // tile to node space
layout(location = 12) in mat4 tileTextureMatrix; // quad to picture coordinates

uniform mat4 worldViewMatrix;     // node to eye
uniform mat4 viewMatrix;          // world to eye (rigid)
uniform mat4 worldViewProjMatrix; // node to clip

out vec2 texCoord;
out vec2 tileCoord;
out vec3 viewDirection;
out float eyeDistance;
out float tileLift;

void main()
{
    vec4 node = tileMatrix * vec4(inPosition.xyz, 1.0);
    vec3 eye = (worldViewMatrix * node).xyz;
    texCoord = (tileTextureMatrix * vec4(inTexCoord, 0.0, 1.0)).xy;
    tileCoord = inTexCoord;
    viewDirection = transpose(mat3(viewMatrix)) * eye;
    eyeDistance = length(eye);
    tileLift = clamp(abs(tileMatrix[3].z) * 0.25, 0.0, 1.0);
    gl_Position = worldViewProjMatrix * node;
}
