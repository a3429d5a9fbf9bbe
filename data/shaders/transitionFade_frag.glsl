#version 330 core
// Fade through black between two sequences: the outgoing picture fades out
// during the first half of the transition, the incoming one fades in during
// the second half; at the midpoint the screen is black. Both halves ease in
// and out, so the fade starts and lands without a visible kink.
//   texSequenceFrom: the outgoing sequence's picture.
//   texSequenceTo:   the incoming sequence's picture.
//   transitionTime:  progress of the transition, 0 (all "from") to 1 (all "to").

#include "post-common.glsl"

uniform sampler2D texSequenceFrom;
uniform sampler2D texSequenceTo;
uniform float transitionTime;

in vec2 texCoord; // 0..1 across the viewport

out vec4 fragColor;

void main()
{
    float t = clamp(transitionTime, 0.0, 1.0);
    float fromWeight = 1.0 - smoothstep(0.0, 0.5, t);
    float toWeight = smoothstep(0.5, 1.0, t);
    vec4 from = texture(texSequenceFrom, texCoord);
    vec4 to = texture(texSequenceTo, texCoord);
    vec3 rgb = from.rgb * fromWeight + to.rgb * toWeight + ditherOffset(gl_FragCoord.xy);
    fragColor = vec4(rgb, 1.0);
}
