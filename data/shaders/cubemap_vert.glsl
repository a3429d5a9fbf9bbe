#version 330 core
// Vertex stage of the sky box ("cubemap"): the box's corners in clip space,
// and the direction from the camera to each corner, which the fragment
// stage looks the sky up in. Looking up by the direction from the camera
// (not by the corner itself) keeps the sky infinitely far: it does not
// shift as the camera moves inside the box.

layout(location = 0) in vec4 inPosition; // model space, w ignored (taken as 1)

uniform mat4 worldMatrix;         // model to world
uniform mat4 viewMatrix;          // world to eye, rigid
uniform mat4 worldViewProjMatrix; // model to clip

out vec3 skyDirection; // world space, not normalised

void main()
{
    vec4 position = vec4(inPosition.xyz, 1.0);
    // The eye of a rigid view sits at -R^T t.
    vec3 cameraPosition = -transpose(mat3(viewMatrix)) * viewMatrix[3].xyz;
    skyDirection = (worldMatrix * position).xyz - cameraPosition;
    gl_Position = worldViewProjMatrix * position;
}
