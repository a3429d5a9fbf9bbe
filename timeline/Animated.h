// An object with its own clock on the timeline: the base of sequences and
// transitions. Its local time follows the show time while it runs.
#pragma once

#include "timeline/DemoObject.h"

class Animated : public DemoObject {
public:
    static constexpr int running = 1; // bit of `flags`

    float lastTime = 0.0f;  // seconds: the show time when localTime was last advanced
    float duration = 0.0f;  // seconds on the timeline, as lengthened by transitions
    float localTime = 0.0f; // seconds since the object began, never negative
    int flags = 0;

    // Advances localTime by the demo time passed since the last call.
    void update() override;
    // Restarts the clock at 0 unless already running.
    virtual void start();
    virtual void stop();
    virtual void reset();
};
