// The scene objects of the show, constructed before the entry point runs and
// initialised by the loader in this order. Timeline rows name them.
#include "scenes/SceneRegistry.h"

#include "scenes/BurnScene.h"
#include "scenes/CubeScene.h"
#include "scenes/FractalScene.h"
#include "scenes/MosaicScene.h"
#include "scenes/OutroScene.h"
#include "scenes/ParticleScene.h"
#include "scenes/RoomScene.h"

namespace {

MosaicScene mosaicScene;
ParticleScene particleScene;
BurnScene burnScene;
CubeScene cubeScene;
RoomScene roomScene;
FractalScene fractalScene;
FractalNoiseScene fractalNoiseScene;
OutroScene outroScene;

const SceneEntry entries[] = {
    {"intro", &mosaicScene},
    {"particlesText", &particleScene},
    {"burn", &burnScene},
    {"cubes", &cubeScene},
    {"room", &roomScene},
    {"fractal", &fractalScene},
    {"fractalNoise", &fractalNoiseScene},
    {"outro", &outroScene},
};

} // namespace

std::span<const SceneEntry> sceneRegistry()
{
    return entries;
}
