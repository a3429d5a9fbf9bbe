#!/usr/bin/python3
"""Compiles the show's sync tracks from their text source (sync.tracks) into
the binary files the demo reads, data/tracks/sync_<name>.track.

Source format, one statement a line; '#' starts a comment:
    track demo.flash            starts the track named "demo.flash"
    8:1     1.0   linear        a key: position, value, interpolation
Positions are BAR:BEAT (bar counted from 0 as in the soundtrack's score,
one bar = 2 s = 32 rows; beat 1 to 4, 8 rows each), optionally followed by
+ROWS to move later by whole rows (8:1+4 = row 260), or a plain row number
(rows are 1/16 s of music). Interpolation is how the key leads to the next:
step, linear, smooth or ramp. Keys of a track must strictly ascend in row.

Track file layout (shared with timeline/TrackFile.h), little-endian:
int32 key count, then per key int32 row, float32 value, int8 type.

Any malformed line stops the compiler with one line on standard error naming
the source file and line, and nothing is written.

Usage: /usr/bin/python3 tools/content/tracks/compile_tracks.py
           [source, default tools/content/tracks/sync.tracks]
           [output directory, default data/tracks]
"""
import math
import os
import re
import struct
import sys

ROWS_PER_BAR = 32
ROWS_PER_BEAT = 8
BEATS_PER_BAR = 4
INTERPOLATIONS = ("step", "linear", "smooth", "ramp")  # file codes 0..3
INT32_MAX = 2**31 - 1

TRACK_NAME = re.compile(r"^[a-z][A-Za-z0-9]*\.[a-z][A-Za-z0-9]*$")
BAR_BEAT = re.compile(r"^(\d+):(\d+)(?:\+(\d+))?$")
PLAIN_ROW = re.compile(r"^\d+$")


class SourceError(Exception):
    """A malformed source line: `where` is "file:line"."""

    def __init__(self, where, message):
        super().__init__(f"{where}: {message}")


def parse_row(text, where):
    """Row of a position written as BAR:BEAT[+ROWS] or as a plain row."""
    match = BAR_BEAT.match(text)
    if match:
        bar, beat, extra = int(match.group(1)), int(match.group(2)), int(match.group(3) or 0)
        if not 1 <= beat <= BEATS_PER_BAR:
            raise SourceError(where, f"beat {beat} in '{text}' is not 1 to {BEATS_PER_BAR}")
        row = bar * ROWS_PER_BAR + (beat - 1) * ROWS_PER_BEAT + extra
    elif PLAIN_ROW.match(text):
        row = int(text)
    else:
        raise SourceError(where, f"'{text}' is not a position (BAR:BEAT, BAR:BEAT+ROWS or a row)")
    if row > INT32_MAX:
        raise SourceError(where, f"position '{text}' is beyond the last row a track can hold")
    return row


def parse_value(text, where):
    """The value as the float32 the file will hold."""
    try:
        value = float(text)
    except ValueError:
        raise SourceError(where, f"'{text}' is not a number") from None
    if not math.isfinite(value):
        raise SourceError(where, f"value '{text}' is not finite")
    try:
        return struct.unpack("<f", struct.pack("<f", value))[0]
    except OverflowError:
        raise SourceError(where, f"value '{text}' does not fit a 32-bit float") from None


def parse_key(fields, where):
    if len(fields) != 3:
        raise SourceError(where, "a key needs a position, a value and an interpolation")
    position, value, interpolation = fields
    if interpolation not in INTERPOLATIONS:
        raise SourceError(where, f"interpolation '{interpolation}' is not one of "
                                 + ", ".join(INTERPOLATIONS))
    return (parse_row(position, where), parse_value(value, where),
            INTERPOLATIONS.index(interpolation))


def parse(text, path):
    """Tracks of a source text as {name: [(row, value, type), ...]}, in the
    order they appear; raises SourceError on the first malformed line."""
    tracks = {}
    keys = None
    for number, line in enumerate(text.splitlines(), start=1):
        where = f"{path}:{number}"
        fields = line.split("#", 1)[0].split()
        if not fields:
            continue
        if fields[0] == "track":
            if len(fields) != 2 or not TRACK_NAME.match(fields[1]):
                raise SourceError(where, "expected 'track group.parameter'")
            if fields[1] in tracks:
                raise SourceError(where, f"track '{fields[1]}' is defined twice")
            keys = tracks[fields[1]] = []
            continue
        if keys is None:
            raise SourceError(where, "a key before the first 'track' line")
        key = parse_key(fields, where)
        if keys and key[0] <= keys[-1][0]:
            raise SourceError(where, f"row {key[0]} does not come after row {keys[-1][0]}")
        keys.append(key)
    return tracks


def encode(keys):
    """The bytes of one track file."""
    parts = [struct.pack("<i", len(keys))]
    parts += [struct.pack("<ifb", row, value, kind) for row, value, kind in keys]
    return b"".join(parts)


def decode(data):
    """Keys of the bytes of one track file; ValueError when the length does
    not match the count."""
    if len(data) < 4:
        raise ValueError("too short to hold a key count")
    (count,) = struct.unpack_from("<i", data, 0)
    if count < 0 or len(data) != 4 + 9 * count:
        raise ValueError(f"{len(data)} bytes do not hold {count} keys")
    return [struct.unpack_from("<ifb", data, 4 + 9 * i) for i in range(count)]


def shortest_float_text(value):
    """The shortest decimal text that reads back as the same float32."""
    for digits in range(1, 10):
        text = f"{value:.{digits}g}"
        if struct.pack("<f", float(text)) == struct.pack("<f", value):
            return text
    return repr(value)


def position_text(row):
    bar, within = divmod(row, ROWS_PER_BAR)
    beat, extra = divmod(within, ROWS_PER_BEAT)
    return f"{bar}:{beat + 1}" + (f"+{extra}" if extra else "")


def format_source(tracks):
    """Source text of `tracks` ({name: keys}), in the canonical layout."""
    lines = []
    for name, keys in tracks.items():
        lines.append(f"track {name}")
        for row, value, kind in keys:
            lines.append(f"  {position_text(row):<9} {shortest_float_text(value):<9} "
                         f"{INTERPOLATIONS[kind]}")
        lines.append("")
    return "\n".join(lines)


def track_path(out_dir, name):
    return os.path.join(out_dir, f"sync_{name}.track")


def compile_file(source_path, out_dir):
    """Parses the whole source first, then writes every track; False (with
    one line on standard error) when the source is malformed or unreadable."""
    try:
        with open(source_path, encoding="utf-8") as source:
            tracks = parse(source.read(), source_path)
    except (OSError, UnicodeDecodeError) as error:
        print(f"compile_tracks: cannot read {source_path}: {error}", file=sys.stderr, flush=True)
        return False
    except SourceError as error:
        print(f"compile_tracks: {error}", file=sys.stderr, flush=True)
        return False
    os.makedirs(out_dir, exist_ok=True)
    for name, keys in tracks.items():
        with open(track_path(out_dir, name), "wb") as out:
            out.write(encode(keys))
    return True


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, "../../.."))
    source = argv[1] if len(argv) > 1 else os.path.join(here, "sync.tracks")
    out_dir = argv[2] if len(argv) > 2 else os.path.join(root, "data", "tracks")
    return 0 if compile_file(source, out_dir) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
