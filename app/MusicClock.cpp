// Anchoring and interpolation of the heard playback position; see
// MusicClock.h for the model.
#include "app/MusicClock.h"

#include <algorithm>

MusicClock::MusicClock(int frameRate, std::int64_t bufferFrames) : frameRate(frameRate), bufferFrames(bufferFrames)
{
}

void MusicClock::anchor(std::int64_t framesHandedOut, TimePoint now)
{
    // With 3072 frames handed out and a 1024-frame buffer at 44100 Hz, 2048 frames, about 0.046 s,
    // have been heard; the floor keeps the first callback from going negative.
    std::int64_t heardFrames = std::max<std::int64_t>(framesHandedOut - bufferFrames, 0);
    std::lock_guard lock(mutex);
    anchored = true;
    anchorSeconds = static_cast<double>(heardFrames) / frameRate;
    handedOutSeconds = static_cast<double>(framesHandedOut) / frameRate;
    anchorTime = now;
}

void MusicClock::restart(double seconds)
{
    std::lock_guard lock(mutex);
    // Resetting `lastReported` as well lets a backward seek lower the monotonic floor.
    anchored = false;
    lastReported = seconds;
}

double MusicClock::seconds(TimePoint now)
{
    std::lock_guard lock(mutex);
    if (!anchored)
        return lastReported;
    double sinceAnchor = std::max(std::chrono::duration<double>(now - anchorTime).count(), 0.0);
    // Capped at what the device was given, then held no lower than the last result.
    double position = std::min(anchorSeconds + sinceAnchor, handedOutSeconds);
    lastReported = std::max(position, lastReported);
    return lastReported;
}
