// The scene objects of the show, in initialisation order; the application
// hands them to the resource loader, which initialises them one per row.
#pragma once

#include "timeline/DemoResources.h"

#include <span>

std::span<const SceneEntry> sceneRegistry();
