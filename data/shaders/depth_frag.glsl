#version 330 core
// Fragment stage of the forward renderer's depth pre-pass and shadow-map
// passes. They draw with no colour buffer: only the depth of the rasterised
// surface is kept, so there is nothing to compute.

void main()
{
}
