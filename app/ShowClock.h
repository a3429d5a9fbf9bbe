// The clock that times the show: seconds since playback began. The music is
// the demo's clock; an offline renderer drives the same driver with a clock
// that it steps itself, one fixed frame interval at a time.
#pragma once

class ShowClock {
public:
    virtual ~ShowClock() = default;
    virtual double seconds() const = 0; // seconds since the show began
};
