// What the configuration dialog offers and what its OK button yields, apart
// from any toolkit: which display modes are listed and how they read, which
// one is preselected, the anti-aliasing levels, and how the choices fill the
// `DemoConfig` record.
#pragma once

#include "app/DemoConfig.h"

#include <array>
#include <string>
#include <vector>

// One display mode as the system enumerates it.
struct DisplayMode {
    int width = 0;         // pixels
    int height = 0;        // pixels
    int refreshRate = 0;   // Hz; 0 when the system does not know it
    int bytesPerPixel = 0; // storage size of one pixel in the mode's pixel format
};

// The modes the dialog lists, in enumeration order, and the index of the one
// selected at start (-1 only when the list is empty).
struct ModeList {
    std::vector<DisplayMode> modes;
    int selected = -1;
};

// Everything the dialog shows, gathered before it is built.
struct DisplayChoices {
    std::vector<std::string> adapters; // display names; the first is the primary display
    int selectedAdapter = -1;          // -1 when there is no display at all
    ModeList modes;                    // modes of the selected adapter
};

struct AntiAliasingLevel {
    const char* text; // list text
    int value;        // `DemoConfig::antialiasing`: -1 off, 0..5 FXAA preset
};

inline constexpr std::array<AntiAliasingLevel, 7> antiAliasingLevels{{
    {"Off", -1},
    {"Level 0", 0},
    {"Level 1", 1},
    {"Level 2", 2},
    {"Level 3", 3},
    {"Level 4", 4},
    {"Level 5", 5},
}};

// What the user has set in the dialog when OK is pressed.
struct DialogChoice {
    int modeIndex = -1;        // into ModeList::modes; -1 for none
    int antiAliasingIndex = 0; // into antiAliasingLevels
    bool verticalSync = true;
    bool fullscreen = true;
    bool music = true;
};

// True for modes of at least 32 bits per pixel (4 bytes of storage).
bool isListedMode(const DisplayMode& mode);

// "1920 x 1080 @ 60Hz".
std::string modeText(const DisplayMode& mode);

// Keeps the listed modes in enumeration order and preselects the last one with
// the current size and refresh rate, else the first one with the current size,
// else the first one listed.
ModeList listModes(const std::vector<DisplayMode>& enumerated, const DisplayMode& current);

// The choice the dialog opens with: the preselected mode, anti-aliasing off,
// every switch on.
DialogChoice initialChoice(const ModeList& list);

// The `antialiasing` value of a table row; -1 (off) for an index outside it.
int antiAliasingValue(int index);

// OK: fills the record from the chosen mode (the record's defaults when no
// mode is chosen), the anti-aliasing row and the three switches.
void applyChoice(const ModeList& list, const DialogChoice& choice, DemoConfig& config);
