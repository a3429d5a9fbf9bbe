// The scene objects of the show, constructed before the entry point runs and
// initialised by the loader in this order. Timeline rows name them.
#include "timeline/DemoResources.h"

std::span<const SceneEntry> sceneRegistry()
{
    return {};
}
