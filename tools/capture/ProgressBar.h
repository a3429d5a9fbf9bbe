// A one-line progress bar on standard error: frames done of the total, the
// rendering speed and the time left. Redrawn at most ten times a second;
// silent when disabled (--quiet, or standard error is not a terminal).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class ProgressBar {
public:
    explicit ProgressBar(bool enabled);
    void update(size_t done, size_t total);
    // Clears the bar so the summary line starts on an empty line.
    void finish();

    // The text of the bar for `done` of `total` frames after `elapsed` seconds.
    static std::string format(size_t done, size_t total, double elapsed);

private:
    using Clock = std::chrono::steady_clock;
    bool enabled;
    bool drawn = false;
    Clock::time_point start;
    Clock::time_point lastDraw;
};
