#version 330 core
// Vertex stage of the programs that work on the finished frame (blit,
// transitionFade, flash, postprocess). It draws the full-screen triangle:
// attribute 0 is the clip-space corner (-1,-1), (3,-1) or (-1,3) and
// attribute 4 the matching (0,0), (1,0) or (0,1), which reaches only 0.5 at
// the viewport's far edges. `texCoord` therefore doubles it, so the fragment
// stage gets 0..1 across the viewport (0 at the left and bottom edges).

layout(location = 0) in vec4 inPosition;
layout(location = 4) in vec2 inTexCoord;

out vec2 texCoord; // 0..1 across the viewport

void main()
{
    texCoord = inTexCoord * 2.0;
    gl_Position = inPosition;
}
