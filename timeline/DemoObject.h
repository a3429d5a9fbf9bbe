// Lifecycle base of every object of the show: the driver, the resources, the
// music, the loading screen, sequences, transitions and scenes. `init()`
// reports success; `update()` runs every frame the object is active;
// `shutdown()` releases what `init()` made.
#pragma once

class DemoObject {
public:
    virtual ~DemoObject() = default;
    virtual bool init() { return true; }
    virtual void update() {}
    virtual void shutdown() {}
};
