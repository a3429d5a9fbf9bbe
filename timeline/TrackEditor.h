// Live editing of the sync tracks' keys while the show runs, apart from any
// user interface: the operations the dev mode's HUD offers on a key (insert,
// change its value, cycle or set its interpolation, delete, move by rows)
// with an undo/redo history, the keys a sync editor sets from outside (no
// history: that editor keeps its own), which tracks differ from what was
// last saved, and the save into the tracks' text source (TrackSource.h).
// Every edit goes into the show's Track at once, so the next frame shows it.
//
// An edit remembers each key it touched as it was before and after. Undo
// and redo check that the track still holds what they expect at those rows;
// when something else changed them since (a reload, a sync editor), the
// history no longer fits, is dropped, and the step is refused. When the
// tracks are read again from their files (live reload), what was unsaved is
// gone: the reloaded keys count as saved.
#pragma once

#include "timeline/TrackFile.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SyncTracks;

namespace trackInterpolation {
constexpr int step = 0;
constexpr int linear = 1;
constexpr int smooth = 2;
constexpr int ramp = 3;
constexpr int count = 4;
} // namespace trackInterpolation

class TrackEditor {
public:
    explicit TrackEditor(SyncTracks& sync);

    // The key of `track` at `row`, if there is one.
    std::optional<TrackKey> keyAt(const std::string& track, int row) const;

    // Each edit below returns false, changing nothing and recording nothing,
    // when it does not apply (no key at `row`, a key already at the target,
    // a row before 0, a value that is not finite, no tracks open).

    // A new key at `row` holding the value the track has there, with the
    // interpolation of the key before it (linear when there is none).
    bool insertKey(const std::string& track, int row);
    // The value of the key at `row`. With `merge`, a change that continues
    // the last edit's change of the same key (a drag) joins that edit, so
    // one undo takes back the whole drag.
    bool setValue(const std::string& track, int row, float value, bool merge = false);
    // The interpolation of the key at `row`: `type` 0 to 3, or the next one
    // (step, linear, smooth, ramp, step...) with cycleInterpolation.
    bool setInterpolation(const std::string& track, int row, int type);
    bool cycleInterpolation(const std::string& track, int row);
    bool deleteKey(const std::string& track, int row);
    // Moves the key at `row` by `rows` (negative: earlier); refused onto a
    // row that holds a key or lies before 0.
    bool moveKey(const std::string& track, int row, int rows);

    // Takes back or redoes the last edit; false when there is none, or when
    // the history no longer fits the tracks (it is then dropped, and
    // historyDropped() says why).
    bool undo();
    bool redo();
    bool canUndo() const { return done > 0; }
    bool canRedo() const { return done < history.size(); }
    const std::string& historyDropped() const { return dropReason; }

    // A key set or deleted from outside (a sync editor): applied at once and
    // counted as unsaved, but not part of the undo history.
    void setKeyFromOutside(const std::string& track, const TrackKey& key);
    bool deleteKeyFromOutside(const std::string& track, int row);

    // The tracks whose keys differ from what the show held when they were
    // last saved or read, in name order.
    std::vector<std::string> unsavedTracks() const;
    bool hasUnsavedChanges() const { return !unsavedTracks().empty(); }
    // Writes the unsaved tracks into the text source at `sourcePath`; false
    // with `error` naming the file when it cannot (the keys stay unsaved).
    bool save(const std::string& sourcePath, std::string& error);
private:
    struct Change {
        int row = 0;
        std::optional<TrackKey> before;
        std::optional<TrackKey> after;
    };
    struct Edit {
        std::string track;
        std::vector<Change> changes; // applied in order, undone in reverse
        bool valueOnly = false;      // a value change of one key (drags merge these)
    };

    bool commit(Edit edit, bool merge = false);
    bool replay(const Edit& edit, bool forward);
    void put(const std::string& track, int row, const std::optional<TrackKey>& key);
    void noteBaseline(const std::string& track);
    void followReload() const;

    SyncTracks& sync;
    std::vector<Edit> history;
    std::size_t done = 0; // history[0, done) is applied; the rest can be redone
    std::string dropReason;
    // The keys each edited track had when last saved or read, before its
    // first edit since.
    mutable std::map<std::string, std::vector<TrackKey>> baseline;
    mutable unsigned long long seenOpens; // SyncTracks::opens() when the baseline was last valid
};
