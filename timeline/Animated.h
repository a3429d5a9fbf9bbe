// An object with its own clock on the timeline: the base of sequences and
// transitions. Its local time follows the show time while it runs.
#pragma once

#include "timeline/DemoObject.h"

#include <string>

class Animated : public DemoObject {
public:
    static constexpr int running = 1; // bit of `flags`

    std::string name;       // the table row's name ("burn2", "fadeBlack1"); empty when made by hand
    float startTime = 0.0f; // seconds: the show time at which localTime was 0
    float duration = 0.0f;  // seconds on the timeline, as lengthened by transitions
    float localTime = 0.0f; // seconds since the object began, never negative
    int flags = 0;

    // Sets localTime to the show time passed since the start: computed from
    // the start rather than summed frame by frame, so a jump to a show time
    // gives the same local time as running there.
    void update() override;
    // Restarts the clock at 0 unless already running.
    virtual void start();
    virtual void stop();
    virtual void reset();
};
