// The sync tracks' text source (tools/content/tracks/sync.tracks) as the
// demo-maker wrote it, kept line by line so that keys edited while the show
// runs can be written back into it in its own notation: only the lines of
// keys that changed are touched; comments, order, alignment and untouched
// keys stay byte for byte.
//
// The notation is the one tools/content/tracks/compile_tracks.py reads: a
// "track group.parameter" line starts a track, then one key a line,
// "POSITION VALUE INTERPOLATION", POSITION as BAR:BEAT[+ROWS] (32 rows a bar,
// 8 a beat, beats 1 to 4) or a plain row, and '#' starts a comment.
#pragma once

#include "timeline/TrackFile.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Keys by track name: what the show holds, to be written into the source.
using TrackKeysByName = std::map<std::string, std::vector<TrackKey>>;

namespace trackNotation {
// "8:1", "8:1+4": the position of `row` (a plain row when negative).
std::string positionText(int row);
// The shortest decimal text that reads back as the same 32-bit float.
std::string valueText(float value);
// "step", "linear", "smooth", "ramp"; nullptr for any other type.
const char* interpolationName(int type);
} // namespace trackNotation

class TrackSource {
public:
    // Reads `text`; false with `error` set to "<path>:<line>: <reason>" on the
    // first malformed line, as the compiler would refuse it.
    bool parse(const std::string& text, const std::string& path, std::string& error);

    // The track names in the order the source defines them.
    std::vector<std::string> trackNames() const;
    // The keys the source gives the named track; empty for an unknown name.
    std::vector<TrackKey> keysOf(const std::string& name) const;

    // The source text with each track of `tracks` holding exactly those keys:
    // a key whose row, value and interpolation the source already has keeps
    // its line; a changed key has only its changed fields rewritten, padded so
    // the next column stays where it was; a deleted key loses its line; a new
    // key gets a line laid out like its neighbour's, in row order. Tracks the
    // source lacks are appended at its end. False, with `error`, on keys that
    // do not ascend or an interpolation type that has no name.
    bool withKeys(const TrackKeysByName& tracks, std::string& text, std::string& error) const;

private:
    struct Field {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    struct Line {
        std::string text;   // without its line ending
        std::string ending; // "\n", "\r\n" or "" for a last line without one
        bool isKey = false;
        TrackKey key;
        Field fields[3];    // position, value, interpolation
        std::size_t fieldsEnd = 0; // where the comment or the line's end starts
    };
    struct SourceTrack {
        std::string name;
        std::size_t headerLine = 0;
        std::vector<std::size_t> keyLines; // ascending rows
    };
    struct Edit;

    bool parseLine(std::size_t index, const std::string& where, std::string& error);
    void planTrack(const SourceTrack& track, const std::vector<TrackKey>& keys, Edit& edit) const;
    std::string rewritten(const Line& line, const TrackKey& key) const;
    std::string newLineLike(const Line* model, const TrackKey& key) const;

    std::vector<Line> lines;
    std::vector<SourceTrack> tracks;
};

// Writes `tracks` into the source file at `path` (read, rewritten as
// TrackSource::withKeys does, written through a temporary file and renamed
// over it). Leaves an unchanged file alone. False with `error` (naming the
// file) when it cannot be read, parsed or written.
bool saveTrackSource(const std::string& path, const TrackKeysByName& tracks, std::string& error);
