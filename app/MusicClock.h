// The playback position of what has actually been heard, in seconds.
//
// The audio callback reports, at every call, how many sample frames it has
// handed to the output device in total. The device buffer it has just filled
// is still to be played, so at that moment the listener has heard everything
// before it: that is the anchor. Between callbacks the position advances with
// the steady clock, but never past the frames handed out (a stalled audio
// thread stalls the clock instead of letting it run ahead of the sound), and
// never backwards when a callback re-anchors it behind the value already
// reported. Past the end of the file the callback hands out silence and the
// position runs on with it, so the show's clock outlives a short soundtrack.
//
// `anchor()` runs on the audio thread, `seconds()` on the main thread; a small
// mutex, held only for a few arithmetic operations, keeps them apart.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

class MusicClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `frameRate` in frames per second; `bufferFrames` is the size of the
    // device buffer that each callback fills, in frames.
    MusicClock(int frameRate, std::int64_t bufferFrames);

    // The callback has handed `framesHandedOut` frames in total to the device
    // at `now`, the last `bufferFrames` of them just now.
    void anchor(std::int64_t framesHandedOut, TimePoint now);

    // Playback jumped to `seconds` (the callback hands out frames from there
    // on): the position reads `seconds` until the next anchor.
    void restart(double seconds);

    // Position heard at `now`, in seconds: 0 before the first callback, then
    // smooth and monotonic.
    double seconds(TimePoint now);

private:
    const double frameRate;        // frames per second
    const std::int64_t bufferFrames; // frames

    std::mutex mutex;
    bool anchored = false;
    double anchorSeconds = 0.0;    // position heard at `anchorTime`
    double handedOutSeconds = 0.0; // end of what the device has been given
    TimePoint anchorTime;
    double lastReported = 0.0;     // seconds; keeps the result monotonic
};
