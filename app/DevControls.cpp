// The dev mode's key table and transport: key presses become jumps, pauses
// and loops at the current show time.
#include "app/DevControls.h"

#include <algorithm>

namespace {

const double stepSeconds = 1.0; // Left/Right
const double barsSeconds = 8.0; // Shift+Left/Right: 4 bars at 120 BPM
// An event this close before `now` counts as the one just passed, so that
// PageUp right after a jump to an event goes on to the one before it.
const double eventSlack = 0.25; // seconds

} // namespace

DevAction devActionForKey(SDL_Keycode key, Uint16 modifiers)
{
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    switch (key) {
    case SDLK_SPACE: return DevAction::TogglePause;
    case SDLK_LEFT: return shift ? DevAction::BackBars : DevAction::Back;
    case SDLK_RIGHT: return shift ? DevAction::ForwardBars : DevAction::Forward;
    case SDLK_PAGEUP: return DevAction::PreviousEvent;
    case SDLK_PAGEDOWN: return DevAction::NextEvent;
    case SDLK_l: return DevAction::ToggleLoop;
    case SDLK_HOME: return DevAction::Rewind;
    case SDLK_F1: return DevAction::ToggleHud;
    case SDLK_F12: return DevAction::Screenshot;
    case SDLK_ESCAPE: return DevAction::Quit;
    default: return DevAction::None;
    }
}

DevTransport::DevTransport(std::vector<double> times) : eventTimes(std::move(times))
{
    std::sort(eventTimes.begin(), eventTimes.end());
}

std::optional<double> DevTransport::apply(DevAction action, double now, const ShowSpan& sequence)
{
    switch (action) {
    case DevAction::TogglePause: paused = !paused; return std::nullopt;
    case DevAction::ToggleHud: hud = !hud; return std::nullopt;
    case DevAction::ToggleLoop:
        loop = loop ? std::nullopt : std::optional<ShowSpan>(sequence);
        return std::nullopt;
    case DevAction::Back: return std::max(0.0, now - stepSeconds);
    case DevAction::Forward: return now + stepSeconds;
    case DevAction::BackBars: return std::max(0.0, now - barsSeconds);
    case DevAction::ForwardBars: return now + barsSeconds;
    case DevAction::Rewind: return 0.0;
    case DevAction::PreviousEvent: {
        auto before = std::lower_bound(eventTimes.begin(), eventTimes.end(), now - eventSlack);
        return before == eventTimes.begin() ? 0.0 : *std::prev(before);
    }
    case DevAction::NextEvent: {
        auto after = std::upper_bound(eventTimes.begin(), eventTimes.end(), now);
        if (after == eventTimes.end())
            return std::nullopt;
        return *after;
    }
    default: return std::nullopt;
    }
}

std::optional<double> DevTransport::wrap(double now) const
{
    if (loop && (now >= loop->to || now < loop->from))
        return loop->from;
    return std::nullopt;
}
