// Where captured frames go: PNG files written with libpng, or a pipe of raw
// RGB frames into an ffmpeg process that encodes them with the soundtrack.
// Frames are 8-bit RGB, rows top-down, no padding.
#pragma once

#include "app/FrameImage.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The PNG file of frame `index` in `directory` ("frame-000042.png").
std::string numberedFramePath(const std::string& directory, size_t index);

// The full path of `program` found on PATH, or "" when it is not there.
std::string findOnPath(const std::string& program);

// ffmpeg reading raw frames on its standard input and writing `path`, with
// the soundtrack from `audioStart` for `audioDuration` seconds as its audio.
class VideoPipe {
public:
    struct Format {
        int width = 0;           // pixels
        int height = 0;          // pixels
        double fps = 0.0;        // frames per second
        std::string soundtrack;  // audio file
        double audioStart = 0.0; // seconds into the soundtrack
        double audioDuration = 0.0; // seconds
    };

    VideoPipe() = default;
    ~VideoPipe();
    VideoPipe(const VideoPipe&) = delete;
    VideoPipe& operator=(const VideoPipe&) = delete;

    // Starts `ffmpeg` (a full path) writing `path`; false when it cannot start.
    bool open(const std::string& ffmpeg, const std::string& path, const Format& format);
    // Hands one frame of width x height x 3 bytes to the encoder; false once it has gone.
    bool write(const std::uint8_t* rgb);
    // Ends the input and waits for the encoder; true when it finished cleanly.
    bool close();

    // The arguments given to ffmpeg, without the program name.
    static std::vector<std::string> arguments(const std::string& path, const Format& format);

private:
    Format format;
    int input = -1;  // write end of ffmpeg's standard input
    pid_t child = -1;
};

// Whether `path` can be created or overwritten: its folder exists and is
// writable, and the file, if present, is writable. `reason` says why not.
bool canWriteFile(const std::string& path, std::string& reason);
// Creates `directory` (and its parents) if needed; false with `reason` when
// it cannot be made or written into.
bool prepareDirectory(const std::string& directory, std::string& reason);
