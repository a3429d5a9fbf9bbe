// Reading and writing of track files: bytes are assembled and split by hand so
// the little-endian layout holds whatever the host's byte order, and a short
// file is never read past its end. Files go through C stdio, because the
// standard streams may throw on a read error (e.g. a path naming a directory).
#include "timeline/TrackFile.h"

#include "engine/gpu/DiagnosticText.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>

namespace {

using Bytes = std::vector<unsigned char>;

// Assembles four bytes least significant first, so the bytes 02 01 00 00 give 258 on any host; the
// caller must keep offset + 3 inside `bytes`.
uint32_t readUint32(const Bytes& bytes, std::size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

void appendUint32(Bytes& bytes, uint32_t value)
{
    // Emits the low byte first, shifting by 0, 8, 16 and 24; the cast keeps only the low eight
    // bits of each shift, so 258 becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<unsigned char>(value >> shift));
}

// Reads one 9-byte record, whose nine bytes must all lie inside `bytes`; bit_cast keeps the stored
// bits unchanged, so negative rows and every float bit pattern come back exactly as written.
TrackKey keyAt(const Bytes& bytes, std::size_t offset)
{
    TrackKey key;
    key.row = std::bit_cast<int32_t>(readUint32(bytes, offset));
    key.value = std::bit_cast<float>(readUint32(bytes, offset + 4));
    // A stored byte FF gives type -1, the inverse of the narrowing in encode.
    key.type = static_cast<signed char>(bytes[offset + 8]); // sign-extended
    return key;
}

// The whole file; false when it cannot be opened or read (no message).
bool readBytes(const std::string& path, Bytes& bytes)
{
    // Bytes are appended to whatever `bytes` already holds; readTrackFile passes an empty vector.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char chunk[4096];
    std::size_t got = 0;
    // fread returns 0 both at end of file and on an error, so ferror tells the two apart; a read
    // that ends in an error is a failure even though some bytes were appended.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    return !readFailed;
}

void warnTruncated(const std::string& path, std::size_t kept, int32_t announced)
{
    std::cerr << "readTrackFile: " << path << " announces " << announced << " keys but holds " << kept
              << " whole keys; keeping those" << std::endl;
}

// Stops at the first offender, checking each key's type before its row; equal rows are refused as
// well as falling ones, and empty or single-key lists pass.
bool keysFitTheFormat(const std::string& path, const std::vector<TrackKey>& keys)
{
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].type < std::numeric_limits<signed char>::min() ||
            keys[i].type > std::numeric_limits<signed char>::max()) {
            std::cerr << "writeTrackFile: " << path << ": key " << i << " has type " << keys[i].type
                      << ", which does not fit a signed byte" << std::endl;
            return false;
        }
        if (i > 0 && keys[i].row <= keys[i - 1].row) {
            std::cerr << "writeTrackFile: " << path << ": key " << i << " at row " << keys[i].row
                      << " does not come after row " << keys[i - 1].row << std::endl;
            return false;
        }
    }
    return true;
}

Bytes encode(const std::vector<TrackKey>& keys)
{
    Bytes bytes;
    // Reserves the exact file size, 4 + 9 * N: three keys give 31 bytes.
    bytes.reserve(trackFile::countBytes + trackFile::keyBytes * keys.size());
    appendUint32(bytes, static_cast<uint32_t>(keys.size()));
    for (const TrackKey& key : keys) {
        appendUint32(bytes, std::bit_cast<uint32_t>(key.row));
        appendUint32(bytes, std::bit_cast<uint32_t>(key.value));
        // The type was range-checked before encoding, so narrowing through signed char keeps it
        // whole: -1 is stored as FF.
        bytes.push_back(static_cast<unsigned char>(static_cast<signed char>(key.type)));
    }
    return bytes;
}

} // namespace

std::vector<TrackKey> readTrackFile(const std::string& path)
{
    std::error_code error;
    // The error_code overload does not throw; when the size cannot be found the limit is skipped
    // and readBytes decides.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > trackFile::largestFile) {
        std::cerr << "readTrackFile: " << path << " holds " << nolvar::mebibytes(size)
                  << ", more than a track file may (" << nolvar::mebibytes(trackFile::largestFile) << "); no keys"
                  << std::endl;
        return {};
    }
    Bytes bytes;
    if (!readBytes(path, bytes))
        return {};
    if (bytes.size() < trackFile::countBytes) {
        std::cerr << "readTrackFile: " << path << " is too short to hold a key count; no keys" << std::endl;
        return {};
    }
    const int32_t announced = std::bit_cast<int32_t>(readUint32(bytes, 0));
    // Only whole 9-byte records count: a 25-byte file announcing 3 keys holds (25 - 4) / 9 = 2, so
    // 2 are kept with a warning; announcing 1 keeps 1 silently and ignores the extra bytes; a
    // negative count keeps none.
    const std::size_t whole = (bytes.size() - trackFile::countBytes) / trackFile::keyBytes;
    const std::size_t count = announced < 0 ? 0 : std::min(std::size_t(announced), whole);
    if (announced < 0 || count < std::size_t(announced))
        warnTruncated(path, count, announced);

    std::vector<TrackKey> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back(keyAt(bytes, trackFile::countBytes + trackFile::keyBytes * i));
    return keys;
}

bool writeTrackFile(const std::string& path, const std::vector<TrackKey>& keys)
{
    // Validation runs before the file is opened, so refused keys leave an existing file as it was.
    if (!keysFitTheFormat(path, keys))
        return false;
    const Bytes bytes = encode(keys);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close result counts because buffered bytes may first reach the file there; it is
    // evaluated even when the write failed, so an opened file is always closed.
    const bool closed = file && std::fclose(file) == 0;
    if (!written || !closed) {
        std::cerr << "writeTrackFile: cannot write " << path << std::endl;
        return false;
    }
    return true;
}
