#version 330 core
// Vertex stage of the burn scene's distance images ("linear-depth"): the
// lamp's six cube faces and the camera's view. Hands the fragment stage the
// position relative to the eye (the lamp or the camera), whose length is the
// distance written there.

layout(location = 0) in vec4 inPosition; // model space, w ignored (taken as 1)

uniform mat4 worldMatrix; // model to world
uniform mat4 viewMatrix;  // world to eye, rigid
uniform mat4 projMatrix;  // eye to clip

out vec3 eyePosition; // world units, relative to the eye

void main()
{
    vec4 eye = viewMatrix * (worldMatrix * vec4(inPosition.xyz, 1.0));
    eyePosition = eye.xyz;
    gl_Position = projMatrix * eye;
}
