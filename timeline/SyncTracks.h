// Key-framed parameter tracks over music time.
//
// Each track lives in its own little-endian file "<basePath>_<name>.track":
// an int32 key count, then per key an int32 row, a float32 value and a signed
// byte interpolation type (0 step, 1 linear, 2 smooth, 3 ramp). Tracks load
// lazily on their first read; the show never reloads them, the dev mode does. The driver sets the
// current row (music seconds x 16) once per frame, so every read in a frame
// sees the same row.
#pragma once

#include "timeline/TrackFile.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct Track {
    std::string name;
    std::vector<TrackKey> keys; // ascending by row

    // The track at `row` (fractional rows interpolate); 0 with no keys, the
    // first value before the first key, the last value from the last key on.
    float valueAt(double row) const;
    // Index of the key at `row`, or the complement of the insertion point
    // (-1 with no keys).
    int findKey(int row) const;
    // Puts `key` at its row, replacing a key already there (live editing).
    void setKey(const TrackKey& key);
    // Removes the key at `row`; false when there is none.
    bool deleteKey(int row);
};

class TrackSet {
public:
    explicit TrackSet(std::string basePath);
    // The named track, loaded from its file on first use; never null.
    Track* getTrack(const char* name);

private:
    void load(Track& track) const;

    std::string basePath;
    std::vector<std::unique_ptr<Track>> tracks;
};

class SyncTracks {
public:
    // Starts a new, empty set of tracks under `basePath` ("data/tracks/sync").
    bool open(const char* basePath);
    void setRow(double row) { this->row = row; }
    double getRow() const { return row; }
    // The named track at the current row; a missing track, or no open set,
    // reads 0.
    float getValue(const char* name);
    // The named track at any `row` (plots), read as getValue reads it.
    float getValueAt(const char* name, double row);
    // The named track itself, for editing its keys in place: every read
    // sees the change at once. Null when no set is open.
    Track* editTrack(const std::string& name);
    // Forgets every loaded track, so each is read from its file again on its
    // next use (live reload); false when no set is open.
    bool reload();
    // How many times a set was opened or reloaded: a change means every
    // track was read again from its file.
    unsigned long long opens() const { return openCount; }

private:
    std::unique_ptr<TrackSet> set;
    std::string basePath;
    std::map<const char*, Track*> cache; // keyed by the pointer value of the name
    double row = 0.0;
    unsigned long long openCount = 0;
};
