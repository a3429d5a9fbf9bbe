// Evaluation of key-framed tracks: the lazy per-name loading, the pointer-keyed
// cache that makes a per-frame read one map lookup, the key search and the
// interpolation between a key and the next.
#include "timeline/SyncTracks.h"

#include <cmath>
#include <new>
#include <utility>

namespace {

// How a key leads to the next one; any other value evaluates to 0.
enum KeyType : int32_t { step = 0, linear = 1, smooth = 2, ramp = 3 };

// k0's curve towards k1 at the fractional `row`, in double precision.
double interpolate(const TrackKey& k0, const TrackKey& k1, double row)
{
    const double t = (row - k0.row) / (double(k1.row) - double(k0.row));
    const float span = k1.value - k0.value;
    switch (k0.type) {
    case step:
        return k0.value;
    case linear:
        return k0.value + t * span;
    case smooth:
        return k0.value + t * t * (3.0 - 2.0 * t) * span;
    case ramp:
        return k0.value + std::pow(t, 2.0) * span;
    default:
        return 0.0;
    }
}

} // namespace

int Track::findKey(int row) const
{
    int lo = 0;
    int hi = static_cast<int>(keys.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (keys[mid].row < row)
            lo = mid + 1;
        else if (keys[mid].row > row)
            hi = mid;
        else
            return mid;
    }
    return -lo - 1;
}

float Track::valueAt(double row) const
{
    if (keys.empty())
        return 0.0f;
    int i = findKey(static_cast<int>(std::floor(row)));
    if (i < 0) {
        i = -i - 2; // the last key before the row
        if (i < 0)
            return keys.front().value;
    }
    if (i > static_cast<int>(keys.size()) - 2)
        return keys.back().value;
    return static_cast<float>(interpolate(keys[i], keys[i + 1], row));
}

void Track::setKey(const TrackKey& key)
{
    const int at = findKey(key.row);
    if (at >= 0)
        keys[at] = key;
    else
        keys.insert(keys.begin() + (-at - 1), key);
}

bool Track::deleteKey(int row)
{
    const int at = findKey(row);
    if (at < 0)
        return false;
    keys.erase(keys.begin() + at);
    return true;
}

TrackSet::TrackSet(std::string basePath) : basePath(std::move(basePath)) {}

Track* TrackSet::getTrack(const char* name)
{
    for (const std::unique_ptr<Track>& track : tracks) {
        if (track->name == name)
            return track.get();
    }
    tracks.push_back(std::make_unique<Track>());
    Track& track = *tracks.back();
    track.name = name;
    load(track);
    return &track;
}

void TrackSet::load(Track& track) const
{
    track.keys = readTrackFile(basePath + "_" + track.name + ".track");
}

bool SyncTracks::open(const char* path)
{
    cache.clear();
    ++openCount;
    basePath = path;
    set.reset(new (std::nothrow) TrackSet(basePath));
    return set != nullptr;
}

bool SyncTracks::reload()
{
    return set && open(std::string(basePath).c_str());
}

Track* SyncTracks::editTrack(const std::string& name)
{
    return set ? set->getTrack(name.c_str()) : nullptr;
}

float SyncTracks::getValue(const char* name)
{
    return getValueAt(name, row);
}

float SyncTracks::getValueAt(const char* name, double atRow)
{
    if (!set)
        return 0.0f;
    auto [entry, isNew] = cache.try_emplace(name, nullptr);
    if (isNew)
        entry->second = set->getTrack(name);
    return entry->second->valueAt(atRow);
}
