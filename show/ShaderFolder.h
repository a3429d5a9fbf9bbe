// Where the show's shader files live: one folder under data/, named once
// here. Programs are named by the stems of their stage files ("quad_vert"),
// and `shaderFile` turns a stem into the path every loader, the live reload
// and the pipeline list use.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view shaderFolder = "data/shaders";

// "data/shaders/<stem>.glsl".
inline std::string shaderFile(std::string_view stem)
{
    return std::string(shaderFolder) + "/" + std::string(stem) + ".glsl";
}
