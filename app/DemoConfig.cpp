// The three switches of the configuration, all on until the dialog says otherwise.
#include "app/DemoConfig.h"

bool fullscreen = true;
bool verticalSync = true;
bool musicEnabled = true;
