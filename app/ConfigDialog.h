// The configuration dialog shown before anything else: the primary display
// (shown only), its display modes, the anti-aliasing level and the switches
// for vertical sync, full screen and music.
#pragma once

#include "app/DemoConfig.h"

// Runs the modal dialog. True after OK, with `config` filled; false after
// Cancel, Escape or the close box (and when no display can be opened),
// leaving it untouched.
bool showConfigDialog(DemoConfig& config);
