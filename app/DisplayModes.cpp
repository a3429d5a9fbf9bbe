// Mode filtering, list texts, preselection and the OK result of the
// configuration dialog.
#include "app/DisplayModes.h"

namespace {
bool sameSize(const DisplayMode& a, const DisplayMode& b)
{
    return a.width == b.width && a.height == b.height;
}

// The last listed mode with the current size and rate, else the first with
// the current size; -1 when no listed mode has the current size.
int modeMatchingCurrent(const std::vector<DisplayMode>& modes, const DisplayMode& current)
{
    int selected = -1;
    for (int index = 0; index < static_cast<int>(modes.size()); ++index) {
        const DisplayMode& mode = modes[index];
        if (sameSize(mode, current) && (selected < 0 || mode.refreshRate == current.refreshRate))
            selected = index;
    }
    return selected;
}
} // namespace

bool isListedMode(const DisplayMode& mode)
{
    return mode.bytesPerPixel >= 4;
}

// A display that reports no refresh rate (0) gets none in its text.
std::string modeText(const DisplayMode& mode)
{
    std::string text = std::to_string(mode.width) + " x " + std::to_string(mode.height);
    if (mode.refreshRate > 0)
        text += " @ " + std::to_string(mode.refreshRate) + "Hz";
    return text;
}

ModeList listModes(const std::vector<DisplayMode>& enumerated, const DisplayMode& current)
{
    ModeList list;
    for (const DisplayMode& mode : enumerated) {
        if (isListedMode(mode))
            list.modes.push_back(mode);
    }
    list.selected = modeMatchingCurrent(list.modes, current);
    if (list.selected < 0 && !list.modes.empty())
        list.selected = 0;
    return list;
}

DialogChoice initialChoice(const ModeList& list)
{
    DialogChoice choice;
    choice.modeIndex = list.selected;
    return choice;
}

int antiAliasingValue(int index)
{
    if (index < 0 || index >= static_cast<int>(antiAliasingLevels.size()))
        return antiAliasingLevels[0].value;
    return antiAliasingLevels[index].value;
}

void applyChoice(const ModeList& list, const DialogChoice& choice, DemoConfig& config)
{
    const DemoConfig defaults;
    bool modeChosen = choice.modeIndex >= 0 && choice.modeIndex < static_cast<int>(list.modes.size());
    config.width = modeChosen ? list.modes[choice.modeIndex].width : defaults.width;
    config.height = modeChosen ? list.modes[choice.modeIndex].height : defaults.height;
    config.antialiasing = antiAliasingValue(choice.antiAliasingIndex);
    config.verticalSync = choice.verticalSync;
    config.fullscreen = choice.fullscreen;
    config.musicEnabled = choice.music;
}
