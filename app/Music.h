// The soundtrack and the show's only clock.
//
// Decodes the MP3 with libmpg123 and plays it through SDL2's audio output.
// `seconds()` is the position of what has actually been heard: the frames the
// audio callback handed to the device minus the device buffer still queued,
// interpolated between callbacks with a steady clock so that it is smooth and
// monotonic, and re-anchored at every callback so it never drifts.
//
// Without an audio device the dummy driver consumes the stream in real time,
// so the clock still runs. A soundtrack that cannot be opened or decoded is
// reported in one line naming the file, and the clock then runs from a steady
// timer started by `start()`.
#pragma once

#include "timeline/DemoObject.h"

#include <cstddef>
#include <memory>
#include <string>

class Music : public DemoObject {
public:
    explicit Music(std::string path);
    ~Music() override;

    bool init() override;   // opens audio output and decodes the stream; false if either fails
    void start();           // starts playback (or the fallback timer) at position 0
    void silence();         // output volume 0; playback and the clock go on
    double seconds() const; // position heard so far, in seconds; smooth and monotonic
    void stop();            // stops output
    // Dev mode: playback (or the fallback timer) jumps to `seconds`, clamped
    // to the file; pause holds the position and the sound, resume goes on
    // from there.
    void seek(double seconds);
    void pause();
    void resume();
    bool isPaused() const;
    double duration() const; // seconds of decoded sound; the clock runs on past it
    std::size_t decodedBytes() const; // bytes of decoded sound held in memory
    void shutdown() override; // releases the stream

    const std::string& getPath() const { return path; }

private:
    struct Stream;
    std::string path;
    std::unique_ptr<Stream> stream;
};
