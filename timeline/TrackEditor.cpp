// The key edits of the dev mode on the show's tracks: each edit is a list of
// per-row changes (the key before and after), applied to the Track at once,
// kept for undo and redo, and checked against the track before it is
// replayed; the unsaved tracks are those that differ from their keys at the
// last save or read.
#include "timeline/TrackEditor.h"

#include "timeline/SyncTracks.h"
#include "timeline/TrackSource.h"

#include <cmath>
#include <cstdint>

namespace {

// Two absent keys are equal, an absent and a present one never are; present keys compare row,
// value and type exactly.
bool sameKey(const std::optional<TrackKey>& a, const std::optional<TrackKey>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->row == b->row && a->value == b->value && a->type == b->type;
}

bool sameKeys(const std::vector<TrackKey>& a, const std::vector<TrackKey>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameKey(a[i], b[i]))
            return false;
    }
    return true;
}

} // namespace

// Starts from the current open count, so followReload keeps a baseline noted now until the next
// open or reload.
TrackEditor::TrackEditor(SyncTracks& sync) : sync(sync), seenOpens(sync.opens()) {}

std::optional<TrackKey> TrackEditor::keyAt(const std::string& track, int row) const
{
    // editTrack creates and loads the named track on first use, so any name yields a track
    // whenever a set is open.
    const Track* keys = sync.editTrack(track);
    if (!keys)
        return std::nullopt;
    const int at = keys->findKey(row);
    return at >= 0 ? std::optional<TrackKey>(keys->keys[at]) : std::nullopt;
}

bool TrackEditor::insertKey(const std::string& track, int row)
{
    const Track* keys = sync.editTrack(track);
    if (!keys || row < 0 || keyAt(track, row))
        return false;
    // The new key takes the value the track already has at that row, so inserting leaves the
    // track's value there unchanged.
    TrackKey key{row, keys->valueAt(row), trackInterpolation::linear};
    // No key sits at row, so findKey gives the insertion point's complement: with keys at 0 and
    // 32, inserting at 16 gives -2, next is 1, and the type comes from the key at 0.
    const int next = -keys->findKey(row) - 1;
    if (next > 0)
        key.type = keys->keys[next - 1].type;
    return commit({track, {{row, std::nullopt, key}}});
}

bool TrackEditor::setValue(const std::string& track, int row, float value, bool merge)
{
    const std::optional<TrackKey> key = keyAt(track, row);
    if (!key || !std::isfinite(value) || key->value == value)
        return false;
    TrackKey changed = *key;
    changed.value = value;
    return commit({track, {{row, key, changed}}, true}, merge);
}

bool TrackEditor::setInterpolation(const std::string& track, int row, int type)
{
    const std::optional<TrackKey> key = keyAt(track, row);
    if (!key || type < 0 || type >= trackInterpolation::count || key->type == type)
        return false;
    TrackKey changed = *key;
    changed.type = type;
    return commit({track, {{row, key, changed}}});
}

bool TrackEditor::cycleInterpolation(const std::string& track, int row)
{
    const std::optional<TrackKey> key = keyAt(track, row);
    if (!key)
        return false;
    // A type out of range counts as -1, so cycling it gives step; ramp wraps round to step.
    const int type = key->type >= 0 && key->type < trackInterpolation::count ? key->type : -1;
    return setInterpolation(track, row, (type + 1) % trackInterpolation::count);
}

bool TrackEditor::deleteKey(const std::string& track, int row)
{
    const std::optional<TrackKey> key = keyAt(track, row);
    return key && commit({track, {{row, key, std::nullopt}}});
}

bool TrackEditor::moveKey(const std::string& track, int row, int rows)
{
    const std::optional<TrackKey> key = keyAt(track, row);
    // Summed in 64 bits so a large rows cannot overflow before the range check.
    const long long target = static_cast<long long>(row) + rows;
    if (!key || rows == 0 || target < 0 || target > INT32_MAX || keyAt(track, static_cast<int>(target)))
        return false;
    TrackKey moved = *key;
    moved.row = static_cast<int>(target);
    // A move is a delete at the old row and an insert at the new one; undo replays them in
    // reverse.
    return commit({track, {{row, key, std::nullopt}, {moved.row, std::nullopt, moved}}});
}

bool TrackEditor::undo()
{
    // done moves only when the replay succeeded; a failed replay has already emptied the history.
    if (!canUndo() || !replay(history[done - 1], false))
        return false;
    --done;
    return true;
}

bool TrackEditor::redo()
{
    if (!canRedo() || !replay(history[done], true))
        return false;
    ++done;
    return true;
}

void TrackEditor::setKeyFromOutside(const std::string& track, const TrackKey& key)
{
    if (Track* keys = sync.editTrack(track)) {
        // The baseline is noted before the change so the track shows as unsaved; no history entry
        // is made, so undo or redo may later find a mismatch and drop the history.
        noteBaseline(track);
        keys->setKey(key);
    }
}

bool TrackEditor::deleteKeyFromOutside(const std::string& track, int row)
{
    if (!keyAt(track, row))
        return false;
    noteBaseline(track);
    return sync.editTrack(track)->deleteKey(row);
}

std::vector<std::string> TrackEditor::unsavedTracks() const
{
    followReload();
    std::vector<std::string> names;
    // Only tracks edited since the last save or read have a baseline; one edited back to its
    // baseline keys no longer counts.
    for (const auto& [name, keys] : baseline) {
        const Track* now = sync.editTrack(name);
        if (now && !sameKeys(now->keys, keys))
            names.push_back(name);
    }
    return names;
}

bool TrackEditor::save(const std::string& sourcePath, std::string& error)
{
    TrackKeysByName tracks;
    for (const std::string& name : unsavedTracks())
        tracks[name] = sync.editTrack(name)->keys;
    if (tracks.empty())
        return true;
    if (!saveTrackSource(sourcePath, tracks, error))
        return false;
    // Clearing the baseline makes the saved keys the reference each track's next edit notes
    // afresh; on failure the baseline stays, so the tracks stay unsaved.
    baseline.clear();
    return true;
}

// Records `edit` after applying it, dropping what could be redone; with
// `merge`, a value change of the key the last edit changed the value of
// becomes part of that edit.
bool TrackEditor::commit(Edit edit, bool merge)
{
    if (!sync.editTrack(edit.track))
        return false;
    noteBaseline(edit.track);
    for (const Change& change : edit.changes)
        put(edit.track, change.row, change.after);
    // A new edit discards the redo tail and any earlier drop reason.
    history.resize(done);
    dropReason.clear();
    Edit* last = history.empty() ? nullptr : &history.back();
    // Merging needs the last applied edit to be a value change of the same key on the same track
    // whose result is what this edit found: dragging 1.0 to 1.5 then 2.0 leaves one edit from 1.0
    // to 2.0.
    if (merge && edit.valueOnly && last && last->valueOnly && last->track == edit.track &&
        last->changes.front().row == edit.changes.front().row &&
        sameKey(last->changes.front().after, edit.changes.front().before)) {
        last->changes.front().after = edit.changes.front().after;
        return true;
    }
    history.push_back(std::move(edit));
    done = history.size();
    return true;
}

// Undoes (`forward` false) or redoes `edit`, when every row it touches still
// holds what the edit left there (or found there); else drops the history.
bool TrackEditor::replay(const Edit& edit, bool forward)
{
    for (const Change& change : edit.changes) {
        // Redo expects each row to hold what the edit found there, undo what it left; every row is
        // checked before any is changed, so a mismatch changes no key.
        if (!sameKey(keyAt(edit.track, change.row), forward ? change.before : change.after)) {
            dropReason = "the keys of " + edit.track + " changed since that edit (a reload or the sync editor); "
                         "the undo history is dropped";
            history.clear();
            done = 0;
            return false;
        }
    }
    noteBaseline(edit.track);
    if (forward) {
        for (const Change& change : edit.changes)
            put(edit.track, change.row, change.after);
    } else {
        for (auto change = edit.changes.rbegin(); change != edit.changes.rend(); ++change)
            put(edit.track, change->row, change->before);
    }
    return true;
}

void TrackEditor::put(const std::string& track, int row, const std::optional<TrackKey>& key)
{
    Track* keys = sync.editTrack(track);
    if (key)
        keys->setKey(*key);
    else
        keys->deleteKey(row);
}

void TrackEditor::noteBaseline(const std::string& track)
{
    followReload();
    // Only the first edit since the last save or read records keys, so the baseline holds the
    // track as it was before all of them.
    if (!baseline.contains(track))
        baseline[track] = sync.editTrack(track)->keys;
}

void TrackEditor::followReload() const
{
    // A changed open count means every track was read again from its file, so the recorded
    // baselines no longer describe the files and are dropped.
    if (sync.opens() == seenOpens)
        return;
    seenOpens = sync.opens();
    baseline.clear();
}
