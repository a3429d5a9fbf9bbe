// Entry point: fills the configuration, then drives the demo's three calls.
// The exit code is always 0.
#include "app/ConfigDialog.h"
#include "app/Demo.h"
#include "app/DemoConfig.h"

int main()
{
    auto* config = new DemoConfig;
    if (!showConfigDialog(*config))
        return 0;
    auto* demo = new Demo(config);
    if (demo->init())
        demo->run();
    demo->shutdown();
    return 0;
}
