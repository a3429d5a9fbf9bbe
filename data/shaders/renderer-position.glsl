// The clip-space position of the forward renderer's vertex stages (included,
// never compiled on its own). The depth pre-pass, the ambient pass and the
// light passes meet at GL_EQUAL depth tests, so every one of them must
// compute bit-identical positions: all use this one expression and declare
// gl_Position invariant, which keeps the compiler from arranging it
// differently per program.

invariant gl_Position;

layout(location = 0) in vec4 inPosition; // model space, w ignored (taken as 1)

uniform mat4 worldViewProjMatrix; // model to clip, column-major

vec4 rendererClipPosition()
{
    return worldViewProjMatrix * vec4(inPosition.xyz, 1.0);
}
