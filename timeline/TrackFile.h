// The binary file format of one key-framed track, read and written in one
// place so the demo and the tools that author data/tracks/ always agree.
//
// Layout, little-endian, no header beyond the count and no padding:
//   int32   key count N
//   N times: int32 row, float32 value, signed 8-bit interpolation type
// so a complete file is 4 + 9 * N bytes long, keys in ascending row order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TrackKey {
    int32_t row = 0;    // rows (1/16 s of music)
    float value = 0.0f;
    int32_t type = 0;   // 0 step, 1 linear, 2 smooth, 3 ramp; stored as a signed byte
};

namespace trackFile {
constexpr std::size_t countBytes = 4; // int32 key count
constexpr std::size_t keyBytes = 9;   // int32 row + float32 value + int8 type
// Far beyond any track (a key on every row of an hour of music is 0.5 MiB);
// a larger file is damage and is not read.
constexpr std::size_t largestFile = std::size_t{16} << 20;
}

// The keys of the track file at `path`. A file that cannot be opened or read
// gives no keys and no message: a track without a file simply reads 0. A file
// shorter than its count announces, or with a negative count, gives the keys
// that are whole and one warning line on standard error naming the file; a
// file larger than `trackFile::largestFile` gives no keys and such a line.
std::vector<TrackKey> readTrackFile(const std::string& path);

// Writes `keys` to `path` in the track format. Refuses (false, one line on
// standard error) keys whose rows do not strictly ascend or whose type does
// not fit a signed byte, and files that cannot be written.
bool writeTrackFile(const std::string& path, const std::vector<TrackKey>& keys);
