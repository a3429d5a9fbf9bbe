// The configuration dialog's entry: reads the displays and their modes from
// SDL, then runs the GTK dialog with them.
#include "app/ConfigDialog.h"

#include "app/ConfigDialogWindow.h"

#include <SDL.h>

#include <cstdio>

namespace {
const int primaryDisplay = 0;

DisplayMode fromSdl(const SDL_DisplayMode& mode)
{
    return DisplayMode{mode.w, mode.h, mode.refresh_rate, static_cast<int>(SDL_BYTESPERPIXEL(mode.format))};
}

std::vector<DisplayMode> enumerateModes(int display)
{
    std::vector<DisplayMode> modes;
    int count = SDL_GetNumDisplayModes(display);
    for (int index = 0; index < count; ++index) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, index, &mode) == 0)
            modes.push_back(fromSdl(mode));
    }
    return modes;
}

void reportSdl(const char* call)
{
    std::fprintf(stderr, "showConfigDialog: %s failed: %s\n", call, SDL_GetError());
    std::fflush(stderr);
}

// Display names, and the primary display's modes with the current one
// preselected. Starts SDL video for the enumeration only.
DisplayChoices enumerateDisplays()
{
    DisplayChoices choices;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reportSdl("SDL_InitSubSystem(SDL_INIT_VIDEO)");
        return choices;
    }
    int count = SDL_GetNumVideoDisplays();
    for (int display = 0; display < count; ++display) {
        const char* name = SDL_GetDisplayName(display);
        choices.adapters.emplace_back(name ? name : "");
    }
    SDL_DisplayMode current;
    if (count <= primaryDisplay) {
        reportSdl("SDL_GetNumVideoDisplays");
    } else if (SDL_GetDesktopDisplayMode(primaryDisplay, &current) != 0) {
        reportSdl("SDL_GetDesktopDisplayMode");
    } else {
        choices.selectedAdapter = primaryDisplay;
        choices.modes = listModes(enumerateModes(primaryDisplay), fromSdl(current));
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return choices;
}
} // namespace

bool showConfigDialog(DemoConfig& config)
{
    DisplayChoices choices = enumerateDisplays();
    if (!startGtk())
        return false;
    ConfigDialogWindow window(choices);
    return window.run(config);
}
