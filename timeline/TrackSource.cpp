// Reading the sync tracks' text source line by line and writing edited keys
// back into it. The parsing follows compile_tracks.py rule for rule (the
// same positions, values rounded to 32-bit floats the same way, the same
// refusals), so that a key the show holds compares equal to the line it
// came from, and such a line is never rewritten.
#include "timeline/TrackSource.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

namespace {

// A bar is beatsPerBar beats of rowsPerBeat rows, 4 * 8 = 32; parsePosition and positionText both
// rely on these three agreeing.
constexpr int rowsPerBar = 32;
constexpr int rowsPerBeat = 8;
constexpr int beatsPerBar = 4;
// The index of each name is its interpolation type code, as TrackKey's type stores it.
constexpr const char* interpolationNames[] = {"step", "linear", "smooth", "ramp"};

// Decides field separators without consulting the locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Accepts only the characters 0 to 9; a sign, a point or an empty text is refused.
bool isDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// A decimal number of at most 18 digits, which cannot overflow a long long.
bool readNumber(std::string_view digits, long long& value)
{
    if (!isDigits(digits) || digits.size() > 18)
        return false;
    value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return true;
}

// "group.parameter", each part a lower-case letter and then letters or digits.
bool isTrackName(std::string_view name)
{
    auto isPart = [](std::string_view part) {
        if (part.empty() || !std::islower(static_cast<unsigned char>(part[0])))
            return false;
        for (char c : part) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                return false;
        }
        return true;
    };
    // Splits at the first dot, so a second dot falls into the parameter part and fails isalnum:
    // 'a.b2' passes, while 'a.b.c', 'A.b' and 'a.' do not.
    const std::size_t dot = name.find('.');
    return dot != std::string_view::npos && isPart(name.substr(0, dot)) && isPart(name.substr(dot + 1));
}

bool parsePosition(std::string_view text, int& row, std::string& reason)
{
    long long value = 0;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (!readNumber(text, value)) {
            reason = "'" + std::string(text) + "' is not a position (BAR:BEAT, BAR:BEAT+ROWS or a row)";
            return false;
        }
    } else {
        const std::size_t plus = text.find('+', colon);
        long long bar = 0, beat = 0, extra = 0;
        // The beat text runs from after the colon to the plus, or to the end: '8:1+4' gives bar 8,
        // beat 1 and 4 rows; a second colon stays in the beat text and fails readNumber.
        const std::string_view beatText = text.substr(colon + 1, plus == std::string_view::npos ? plus : plus - colon - 1);
        if (!readNumber(text.substr(0, colon), bar) || !readNumber(beatText, beat) ||
            (plus != std::string_view::npos && !readNumber(text.substr(plus + 1), extra))) {
            reason = "'" + std::string(text) + "' is not a position (BAR:BEAT, BAR:BEAT+ROWS or a row)";
            return false;
        }
        if (beat < 1 || beat > beatsPerBar) {
            reason = "beat " + std::to_string(beat) + " in '" + std::string(text) + "' is not 1 to 4";
            return false;
        }
        // Keeping bar at or below INT32_MAX / 32 bounds bar * 32; the extra rows, up to 18 digits,
        // can still push the sum past int32, which the check after the branch catches.
        if (bar > std::numeric_limits<int32_t>::max() / rowsPerBar) {
            reason = "position '" + std::string(text) + "' is beyond the last row a track can hold";
            return false;
        }
        // Worked: '8:1+4' is 8 * 32 + 0 * 8 + 4 = 260 and '2:3' is 64 + 16 = 80; extra rows are
        // not limited to one beat, so '1:1+40' is row 72.
        value = bar * rowsPerBar + (beat - 1) * rowsPerBeat + extra;
    }
    if (value > std::numeric_limits<int32_t>::max()) {
        reason = "position '" + std::string(text) + "' is beyond the last row a track can hold";
        return false;
    }
    row = static_cast<int>(value);
    return true;
}

// The value as the 32-bit float the compiler stores: read as a double, then
// rounded, so both round the same text to the same float.
bool parseValue(std::string_view text, float& value, std::string& reason)
{
    // strtod needs a terminated string, which a string_view does not guarantee, hence the copy;
    // the whole field must be consumed, so '0.5abc' is refused.
    const std::string owned(text);
    char* end = nullptr;
    const double wide = std::strtod(owned.c_str(), &end);
    // strtod also reads hexadecimal; the compiler does not.
    if (owned.empty() || end != owned.c_str() + owned.size() || owned.find_first_of("xX") != std::string::npos) {
        reason = "'" + owned + "' is not a number";
        return false;
    }
    // strtod accepts 'inf' and 'nan', which this check refuses.
    if (!std::isfinite(wide)) {
        reason = "value '" + owned + "' is not finite";
        return false;
    }
    value = static_cast<float>(wide);
    // A double that is finite but beyond float range is caught by this second check.
    if (!std::isfinite(value)) {
        reason = "value '" + owned + "' does not fit a 32-bit float";
        return false;
    }
    return true;
}

int interpolationCode(std::string_view name)
{
    // Exact, case-sensitive match: 'Step' gives -1.
    for (int i = 0; i < 4; ++i) {
        if (name == interpolationNames[i])
            return i;
    }
    return -1;
}

bool sameKey(const TrackKey& a, const TrackKey& b)
{
    // Compares the float's bits rather than its value, so 0.0 and -0.0 differ and a line is
    // rewritten when only the sign of zero changed.
    return a.row == b.row && std::bit_cast<uint32_t>(a.value) == std::bit_cast<uint32_t>(b.value) && a.type == b.type;
}

bool allSpaces(std::string_view text)
{
    // Only plain spaces count, so a gap holding a tab is kept verbatim by rewritten; an empty text
    // counts as all spaces.
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// `text` followed by spaces up to `width` characters, and at least one.
std::string padded(const std::string& text, std::size_t width)
{
    // padded("8:1", 10) is '8:1' and seven spaces; a 12-character text gets a single space, so
    // later columns shift right.
    return text + std::string(width > text.size() ? width - text.size() : 1, ' ');
}

bool checkKeys(const std::string& name, const std::vector<TrackKey>& keys, std::string& error)
{
    // Checks run per key in this order and stop at the first failure, so a key with both a
    // nameless type and a negative row reports the type; negative rows are refused even though
    // positionText can print them.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!trackNotation::interpolationName(keys[i].type)) {
            error = "track " + name + ": the key at row " + std::to_string(keys[i].row) + " has interpolation type " +
                    std::to_string(keys[i].type) + ", which has no name";
            return false;
        }
        if (keys[i].row < 0) {
            error = "track " + name + ": row " + std::to_string(keys[i].row) + " is before the show's first row";
            return false;
        }
        if (i > 0 && keys[i].row <= keys[i - 1].row) {
            error = "track " + name + ": row " + std::to_string(keys[i].row) + " does not come after row " +
                    std::to_string(keys[i - 1].row);
            return false;
        }
    }
    return true;
}

} // namespace

namespace trackNotation {

std::string positionText(int row)
{
    if (row < 0)
        return std::to_string(row);
    // Worked: row 260 is bar 260 / 32 = 8, beat 260 % 32 / 8 = 0 and extra 260 % 8 = 4, printed
    // '8:1+4'; row 256 prints '8:1' with no plus.
    const int bar = row / rowsPerBar;
    const int beat = row % rowsPerBar / rowsPerBeat;
    const int extra = row % rowsPerBeat;
    return std::to_string(bar) + ":" + std::to_string(beat + 1) + (extra ? "+" + std::to_string(extra) : "");
}

std::string valueText(float value)
{
    char text[64];
    // Tries 1 to 9 significant digits and returns the first text whose float reading has the same
    // bits, so 0.5f stops at '0.5'; nine digits round-trip any finite float, so the final snprintf
    // is reached only when no attempt matched.
    for (int digits = 1; digits < 10; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(value));
        if (std::bit_cast<uint32_t>(static_cast<float>(std::strtod(text, nullptr))) == std::bit_cast<uint32_t>(value))
            return text;
    }
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

const char* interpolationName(int type)
{
    // An unknown type gives nullptr instead of reading past the table.
    return type >= 0 && type < 4 ? interpolationNames[type] : nullptr;
}

} // namespace trackNotation

// What withKeys does to the source's lines.
struct TrackSource::Edit {
    // All three are indexed by positions in `lines`; the map walks insertions in line order and
    // keeps the order in which lines were pushed for one anchor.
    std::vector<std::optional<std::string>> replaced; // per line: its new text
    std::vector<bool> deleted;                         // per line
    std::map<std::size_t, std::vector<std::string>> insertedAfter; // line -> new lines
};

bool TrackSource::parse(const std::string& text, const std::string& path, std::string& error)
{
    // Clears earlier state so one object can parse again; after a failure the tracks read so far
    // remain.
    lines.clear();
    tracks.clear();
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        Line line;
        line.text = text.substr(start, end - start);
        line.ending = newline == std::string::npos ? "" : "\n";
        // A carriage return before the newline moves into the ending, so 'a', CR, LF, 'b' gives
        // line 'a' ending in CR LF and line 'b' with no ending; a final newline adds no empty line
        // because the loop stops at the text's end.
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.ending.insert(0, "\r");
        }
        lines.push_back(std::move(line));
        start = newline == std::string::npos ? text.size() : newline + 1;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Line numbers in the error are 1-based; a key line joins the last track, whose absence
        // parseLine has already refused.
        if (!parseLine(i, path + ":" + std::to_string(i + 1), error))
            return false;
        if (lines[i].isKey)
            tracks.back().keyLines.push_back(i);
    }
    return true;
}

bool TrackSource::parseLine(std::size_t index, const std::string& where, std::string& error)
{
    Line& line = lines[index];
    // A '#' anywhere, even inside a field, ends the fields; blank and comment-only lines have no
    // fields and stay as non-key lines that are written back unchanged.
    const std::size_t comment = line.text.find('#');
    line.fieldsEnd = comment == std::string::npos ? line.text.size() : comment;
    std::vector<Field> fields;
    for (std::size_t i = 0; i < line.fieldsEnd;) {
        while (i < line.fieldsEnd && isSpace(line.text[i]))
            ++i;
        const std::size_t begin = i;
        while (i < line.fieldsEnd && !isSpace(line.text[i]))
            ++i;
        if (i > begin)
            fields.push_back({begin, i});
    }
    auto field = [&](std::size_t n) { return std::string_view(line.text).substr(fields[n].begin, fields[n].end - fields[n].begin); };
    auto fail = [&](const std::string& reason) {
        error = where + ": " + reason;
        return false;
    };
    if (fields.empty())
        return true;
    if (field(0) == "track") {
        if (fields.size() != 2 || !isTrackName(field(1)))
            return fail("expected 'track group.parameter'");
        // Each new name is compared with every track so far, so a repeated header is refused
        // wherever it appears.
        for (const SourceTrack& track : tracks) {
            if (track.name == field(1))
                return fail("track '" + std::string(field(1)) + "' is defined twice");
        }
        // headerLine is where planTrack inserts new keys when the track has no key lines.
        tracks.push_back({std::string(field(1)), index, {}});
        return true;
    }
    if (tracks.empty())
        return fail("a key before the first 'track' line");
    if (fields.size() != 3)
        return fail("a key needs a position, a value and an interpolation");
    std::string reason;
    // The interpolation is checked before the position and the value, so a line with several bad
    // fields reports its interpolation first.
    line.key.type = interpolationCode(field(2));
    if (line.key.type < 0)
        return fail("interpolation '" + std::string(field(2)) + "' is not one of step, linear, smooth, ramp");
    if (!parsePosition(field(0), line.key.row, reason) || !parseValue(field(1), line.key.value, reason))
        return fail(reason);
    const std::vector<std::size_t>& previous = tracks.back().keyLines;
    // Rows must strictly ascend within one track only; different tracks may reuse rows.
    if (!previous.empty() && line.key.row <= lines[previous.back()].key.row)
        return fail("row " + std::to_string(line.key.row) + " does not come after row " +
                    std::to_string(lines[previous.back()].key.row));
    // The field spans are kept only for key lines, which rewritten and newLineLike read to keep
    // columns.
    std::copy(fields.begin(), fields.end(), line.fields);
    line.isKey = true;
    return true;
}

std::vector<std::string> TrackSource::trackNames() const
{
    std::vector<std::string> names;
    for (const SourceTrack& track : tracks)
        names.push_back(track.name);
    return names;
}

std::vector<TrackKey> TrackSource::keysOf(const std::string& name) const
{
    std::vector<TrackKey> keys;
    for (const SourceTrack& track : tracks) {
        if (track.name != name)
            continue;
        // parse refuses duplicate names, so at most one track contributes keys.
        for (std::size_t line : track.keyLines)
            keys.push_back(lines[line].key);
    }
    return keys;
}

bool TrackSource::withKeys(const TrackKeysByName& edited, std::string& text, std::string& error) const
{
    // Every edit is planned before any text is built, and `text` is first touched only after all
    // tracks pass checkKeys, so on false it is as the caller passed it.
    Edit edit{std::vector<std::optional<std::string>>(lines.size()), std::vector<bool>(lines.size()), {}};
    std::string appended;
    // std::map iterates by name, so tracks the source lacks are appended in name order; tracks
    // absent from `edited` are left untouched.
    for (const auto& [name, keys] : edited) {
        if (!checkKeys(name, keys, error))
            return false;
        auto track = std::find_if(tracks.begin(), tracks.end(), [&](const SourceTrack& t) { return t.name == name; });
        if (track != tracks.end()) {
            planTrack(*track, keys, edit);
        } else if (!keys.empty()) {
            // The leading newline sets each new track off by a blank line; its key lines use the
            // canonical layout.
            appended += "\ntrack " + name + "\n";
            for (const TrackKey& key : keys)
                appended += newLineLike(nullptr, key) + "\n";
        }
    }
    text.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A deleted line goes with its ending; lines inserted after it still follow its position.
        if (!edit.deleted[i])
            text += (edit.replaced[i] ? *edit.replaced[i] : lines[i].text) + lines[i].ending;
        auto inserted = edit.insertedAfter.find(i);
        for (std::size_t n = 0; inserted != edit.insertedAfter.end() && n < inserted->second.size(); ++n) {
            // Inserted lines carry their own endings; this guard only covers a last source line
            // that had none, as does the one before the appended tracks.
            if (!text.empty() && text.back() != '\n')
                text += "\n";
            text += inserted->second[n];
        }
    }
    if (!appended.empty() && !text.empty() && text.back() != '\n')
        text += "\n";
    text += appended;
    return true;
}

// Walks the track's source keys and `keys` together by row. Keys on both
// sides at a row keep their line (rewritten if changed). Between two such
// rows, source keys that went and keys that came are paired in order, each
// pair sharing a line (a key moved by rows keeps its comment); leftover
// source keys lose their line, leftover new keys get one after the gap's
// last line.
void TrackSource::planTrack(const SourceTrack& track, const std::vector<TrackKey>& keys, Edit& edit) const
{
    std::optional<std::size_t> previousLine;
    std::vector<std::size_t> gone;
    std::vector<TrackKey> came;
    // flushGap settles the pending gap once a matched row or the end of both lists is reached.
    auto flushGap = [&](std::optional<std::size_t> nextLine) {
        const std::size_t paired = std::min(gone.size(), came.size());
        for (std::size_t p = 0; p < paired; ++p)
            edit.replaced[gone[p]] = rewritten(lines[gone[p]], came[p]);
        for (std::size_t p = paired; p < gone.size(); ++p)
            edit.deleted[gone[p]] = true;
        // New lines go after the last paired line, else the last matched line, else the line
        // before the next matched line, else the header, so they stay in row order.
        std::optional<std::size_t> anchor = paired > 0 ? std::optional(gone[paired - 1]) : previousLine;
        if (!anchor)
            anchor = nextLine ? *nextLine - 1 : track.headerLine;
        // The anchor serves as the model when it is a key line, otherwise the track's first key
        // line; only a track with no key lines falls back to the canonical layout.
        const Line* model = lines[*anchor].isKey ? &lines[*anchor]
                            : !track.keyLines.empty() ? &lines[track.keyLines.front()]
                                                      : nullptr;
        for (std::size_t p = paired; p < came.size(); ++p)
            edit.insertedAfter[*anchor].push_back(newLineLike(model, came[p]) + (model ? model->ending : "\n"));
        gone.clear();
        came.clear();
    };
    std::size_t i = 0, j = 0;
    while (i < track.keyLines.size() || j < keys.size()) {
        // 0 is a placeholder that is read only while i is in range.
        const std::size_t line = i < track.keyLines.size() ? track.keyLines[i] : 0;
        // Worked: source rows 0, 32, 64 against keys 0, 40, 64, 96: row 0 matches; 32 goes and 40
        // comes; at row 64 the gap pairs them, so the 32 line is rewritten to 40; 64 matches; 96
        // is left over and inserted after the 64 line by the final flush.
        if (i < track.keyLines.size() && j < keys.size() && lines[line].key.row == keys[j].row) {
            flushGap(line);
            if (!sameKey(lines[line].key, keys[j]))
                edit.replaced[line] = rewritten(lines[line], keys[j]);
            previousLine = line;
            ++i, ++j;
        } else if (j == keys.size() || (i < track.keyLines.size() && lines[line].key.row < keys[j].row)) {
            gone.push_back(line);
            ++i;
        } else {
            came.push_back(keys[j++]);
        }
    }
    flushGap(std::nullopt);
}

// The line with the fields that differ from `key` rewritten. Where a field's
// length changes, the spaces after it shrink or grow so that what follows
// (the next field or the comment) stays in its column.
std::string TrackSource::rewritten(const Line& line, const TrackKey& key) const
{
    const TrackKey& old = line.key;
    // Only changed fields are reprinted, so an unchanged value keeps its own spelling, such as
    // '0.50', even when another field is rewritten.
    const bool changed[3] = {old.row != key.row,
                             std::bit_cast<uint32_t>(old.value) != std::bit_cast<uint32_t>(key.value),
                             old.type != key.type};
    const std::string newText[3] = {trackNotation::positionText(key.row), trackNotation::valueText(key.value),
                                    trackNotation::interpolationName(key.type)};
    // The indent before the first field is kept.
    std::string text = line.text.substr(0, line.fields[0].begin);
    for (int f = 0; f < 3; ++f) {
        const Field& field = line.fields[f];
        const std::string oldText = line.text.substr(field.begin, field.end - field.begin);
        const std::string& fieldText = changed[f] ? newText[f] : oldText;
        const std::size_t gapEnd = f < 2 ? line.fields[f + 1].begin : line.fieldsEnd;
        const std::string gap = line.text.substr(field.end, gapEnd - field.end);
        const bool somethingFollows = gapEnd < line.text.size();
        text += fieldText;
        // A spaces-only gap before a field or comment is resized by the old minus the new field
        // length, never below one: '0.5' rewritten to '0.25' before 7 spaces leaves 6, so the next
        // column keeps its place; a trailing gap or one with a tab is kept as it was.
        if (somethingFollows && allSpaces(gap))
            text += std::string(std::max<long>(1, long(gap.size() + oldText.size()) - long(fieldText.size())), ' ');
        else
            text += gap;
    }
    // The comment, from fieldsEnd on, is appended unchanged.
    return text + line.text.substr(line.fieldsEnd);
}

// A key line laid out as `model` is: the same indent and the same columns,
// without its comment; without a model, as the compiler's canonical layout.
std::string TrackSource::newLineLike(const Line* model, const TrackKey& key) const
{
    const std::string position = trackNotation::positionText(key.row);
    const std::string value = trackNotation::valueText(key.value);
    const std::string interpolation = trackNotation::interpolationName(key.type);
    if (!model)
        return "  " + padded(position, 10) + padded(value, 10) + interpolation;
    // Column widths are the distances between the model's field starts; a text longer than its
    // column gets one space and pushes the rest right.
    return model->text.substr(0, model->fields[0].begin) +
           padded(position, model->fields[1].begin - model->fields[0].begin) +
           padded(value, model->fields[2].begin - model->fields[1].begin) + interpolation;
}

bool saveTrackSource(const std::string& path, const TrackKeysByName& tracks, std::string& error)
{
    // Read in binary so carriage returns reach parse unchanged.
    std::ifstream in(path, std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        error = "cannot read " + path;
        return false;
    }
    // A file that does not open is reported as unreadable rather than treated as empty.
    if (!in.is_open()) {
        error = "cannot read " + path;
        return false;
    }
    TrackSource source;
    std::string after;
    std::string reason;
    if (!source.parse(before, path, reason) || !source.withKeys(tracks, after, reason)) {
        // Parse errors already begin with the path and withKeys errors do not, so the path is
        // prefixed only in the second case.
        error = reason.rfind(path, 0) == 0 ? reason : path + ": " + reason;
        return false;
    }
    // An unchanged result writes nothing, so the file is not touched.
    if (after == before)
        return true;
    // The new text goes to a file beside the source and replaces it by rename only once fully
    // written; on a failed write or rename the temporary is removed and the source is left as it
    // was.
    const std::string temporary = path + ".saving";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << after;
    out.close();
    std::error_code renameError;
    // The comma expression runs rename only when the write succeeded, then tests its error.
    if (out.fail() || (std::filesystem::rename(temporary, path, renameError), renameError)) {
        std::filesystem::remove(temporary, renameError);
        error = "cannot write " + path;
        return false;
    }
    return true;
}
