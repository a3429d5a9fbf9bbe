// The pictures and the dialog layout compiled into the program (app/dialog/,
// bundled as a GResource), so nothing has to lie beside the executable.
#pragma once

#include <SDL.h>

#include <memory>

// Resource paths of the bundled files.
inline constexpr const char* dialogLayoutResource = "/org/prolusa/dialog/ConfigDialog.ui";
inline constexpr const char* bannerResource = "/org/prolusa/dialog/banner.png";
inline constexpr const char* programIconResource = "/org/prolusa/dialog/icon.png";

// Makes the bundled files reachable by their resource paths; safe to call
// more than once.
void registerDialogResources();

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The program icon as a 32-bit RGBA surface for SDL_SetWindowIcon; empty
// (with a line on standard error) when it cannot be decoded.
SurfacePtr loadProgramIcon();
