#!/usr/bin/env python3
"""Damaged FBX fixtures for the importer's isolation tests: copies of the
importer fixtures (tests/fixtures/fbx/, made by scenes/importer_fixtures.py)
with a few bytes overwritten where Assimp crashes or runs out of memory when
it reads the file, crashes after it has read it (while freeing the scene),
or fails with an error that quotes a control byte of the file. Written as
tests/fixtures/fbx/corrupt-<source>-<record>.fbx.

The search is run once, by hand; its results are committed. For every source
file it overwrites, one at a time:
- every scalar value of every record (and every element of the small arrays
  that are stored uncompressed, and every array's element count) with a few
  extreme values of its type (NaN, infinities, the largest integers, ...);
- the child and the parent id of every object connection with every object
  id of the file (which makes cycles and wrong links);
and then, in a second pass over all the sources, the type code of every
value with a line feed.
Each damaged copy is read by prolusa-fbx-check, which reads it the way the
importer does, in a child process under the importer's memory and time
limits. A copy is kept when its reason is new: the read crashed or passed a
limit (the signal with Assimp's last words, or the limit), the reader
crashed after delivering the scene (the importer's warning), or Assimp's
error quotes a control byte (which the importer prints escaped, "\\x0a").
The first copy found for each reason is kept, so the result is the same on
every run, and the second pass cannot displace what the first one finds.

Usage (plain python3, from anywhere):
  tools/content/fbx/corrupt_fixtures.py [--check build/dev/tools/fbxcheck/prolusa-fbx-check]
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
FIXTURES = os.path.join(REPO, "tests", "fixtures", "fbx")
SOURCES = ["vertex-colors.fbx", "hierarchy.fbx", "two-stacks.fbx", "skeleton.fbx", "animation.fbx"]
BATCH = 300  # damaged copies per prolusa-fbx-check run
LINE_FEED = 0x0A
DELIVERED = re.compile(r"^warn: importScene: reading (.*) delivered its scene, then the reader (.*); the scene is kept")
QUOTED_CONTROL = re.compile(r"\\x[01][0-9a-f]|\\x7f")

SCALARS = {"Y": "<h", "C": "<B", "I": "<i", "F": "<f", "D": "<d", "L": "<q"}
ARRAY_ELEMENTS = {"f": "F", "d": "D", "l": "L", "i": "I", "b": "C"}
EXTREMES = {
    "Y": [0x7FFF, -1],
    "C": [2],
    "I": [0x7FFFFFFF, -1, -0x80000000, 0x10000000, 1000000],
    "L": [0x7FFFFFFFFFFFFFFF, -1, 1 << 62, -(1 << 62), 46186158000 * 100000],
    "F": [float("nan"), float("inf"), 1e30],
    "D": [float("nan"), float("inf"), -float("inf"), 1e300, -1e300, 1e9],
    "count": [0x7FFFFFFF, 0x10000000, 0xFFFFFFFF, 0],
}
COUNT_FORMAT = "<I"


class Site:
    """A value of the file that can be overwritten: its offset, its type and
    the record it belongs to (for the fixture's name)."""

    def __init__(self, offset, kind, record):
        self.offset, self.kind, self.record = offset, kind, record


def read_sites(data):
    """Scalar and array-count sites of every record, the offsets of the
    connection ids with the object ids, and the offsets of every value's
    type code, of a binary FBX file (version < 7500, as Blender writes)."""
    sites, connection_ids, object_ids, type_codes = [], [], {0}, []

    def values(start, count):
        found, at = [], start
        for _ in range(count):
            kind = chr(data[at])
            type_codes.append(at)
            at += 1
            if kind in SCALARS:
                found.append((kind, at))
                at += struct.calcsize(SCALARS[kind])
            elif kind in ARRAY_ELEMENTS:
                length, encoding, stored = struct.unpack_from("<3I", data, at)
                found.append(("count", at))
                if encoding == 0:
                    element = ARRAY_ELEMENTS[kind]
                    size = struct.calcsize(SCALARS[element])
                    found += [(element, at + 12 + i * size) for i in range(length)]
                at += 12 + stored
            else:  # S or R: a length and bytes
                found.append((kind, at))
                at += 4 + struct.unpack_from("<I", data, at)[0]
        return found, at

    def walk(at, end, path):
        while at < end:
            record_end, count, _ = struct.unpack_from("<3I", data, at)
            if record_end == 0:
                return
            name_length = data[at + 12]
            name = data[at + 13:at + 13 + name_length].decode("latin-1")
            found, children = values(at + 13 + name_length, count)
            label = name
            if name == "P" and found and found[0][0] == "S":
                label = data[found[0][1] + 4:found[0][1] + 4 + struct.unpack_from("<I", data, found[0][1])[0]]
                label = label.decode("latin-1")
            for kind, offset in found:
                if kind in EXTREMES:
                    sites.append(Site(offset, kind, label))
            ids = [offset for kind, offset in found if kind == "L"]
            if path == ["Objects"] and found and found[0][0] == "L":
                object_ids.add(struct.unpack_from("<q", data, found[0][1])[0])
            if path == ["Connections"] and name == "C":
                connection_ids.extend(ids)
            if children < record_end:
                walk(children, record_end, path + [name])
            at = record_end

    walk(27, len(data), [])
    return sites, connection_ids, sorted(object_ids), type_codes


def damaged_copies(data):
    """(description, record, bytes) of every damaged copy of the first pass,
    in file order."""
    sites, connection_ids, object_ids, _ = read_sites(data)
    for site in sites:
        layout = COUNT_FORMAT if site.kind == "count" else SCALARS[site.kind]
        for value in EXTREMES[site.kind]:
            copy = bytearray(data)
            struct.pack_into(layout, copy, site.offset, value)
            yield f"offset {site.offset}: {site.kind} {value!r}", site.record, bytes(copy)
    for offset in connection_ids:
        for value in object_ids:
            copy = bytearray(data)
            struct.pack_into("<q", copy, offset, value)
            if copy != data:
                yield f"offset {offset}: connection id {value}", "C", bytes(copy)


def type_code_copies(data):
    """(description, record, bytes) of the second pass: each value's type
    code a line feed, in file order."""
    for offset in read_sites(data)[3]:
        copy = bytearray(data)
        copy[offset] = LINE_FEED
        yield f"offset {offset}: type code {LINE_FEED:#04x}", "typecode", bytes(copy)


def verdicts(check, paths):
    """prolusa-fbx-check's reason per path, or None when the read passed or
    failed in Assimp's ordinary way."""
    result = subprocess.run([check] + paths, capture_output=True)
    found = {}
    for line in result.stdout.decode("utf-8", "replace").splitlines():
        path, _, rest = line.partition("\t")
        step, _, reason = rest.partition("\t")
        stopped = any(word in reason for word in ("crashed with signal", "limit of", "ended with exit status"))
        if step == "Import" and stopped:
            found[path] = reason.replace(path, "FILE")
        elif step == "Import" and QUOTED_CONTROL.search(reason):
            found[path] = "Assimp's error quotes a control byte"
        else:
            found[path] = None
    for line in result.stderr.decode("utf-8", "replace").splitlines():
        delivered = DELIVERED.match(line)
        if delivered:  # one fixture for each way the reader ends, whatever the allocator's words
            found[delivered.group(1)] = "delivered, then the reader " + delivered.group(2).split(": ")[0]
    return found


def search(check, source, copies, kept, folder):
    data = open(os.path.join(FIXTURES, source), "rb").read()
    batch = []

    def run_batch():
        results = verdicts(check, [path for path, _, _, _ in batch])
        for path, description, record, copy in batch:
            reason = results.get(path)
            if reason and reason not in kept:
                name = f"corrupt-{os.path.splitext(source)[0]}-{record.lower().replace(' ', '')}"
                taken = {kept_name for kept_name, _, _ in kept.values()}
                name = next(f"{name}{suffix}.fbx" for suffix in ["", *range(2, len(kept) + 2)]
                            if f"{name}{suffix}.fbx" not in taken)
                kept[reason] = (name, f"{source}, {description}", copy)
                print(f"corrupt_fixtures: {name}: {source}, {description}: {reason}", file=sys.stderr)
            os.remove(path)
        batch.clear()

    for index, (description, record, copy) in enumerate(copies(data)):
        path = os.path.join(folder, f"{index}.fbx")
        with open(path, "wb") as out:
            out.write(copy)
        batch.append((path, description, record, copy))
        if len(batch) == BATCH:
            run_batch()
    run_batch()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", default=os.path.join(REPO, "build", "dev", "tools", "fbxcheck",
                                                        "prolusa-fbx-check"))
    check = parser.parse_args().check
    if not os.access(check, os.X_OK):
        sys.exit(f"corrupt_fixtures: {check} is missing; build the prolusa-fbx-check target first")
    kept = {}
    with tempfile.TemporaryDirectory() as folder:
        for copies in (damaged_copies, type_code_copies):
            for source in SOURCES:
                search(check, source, copies, kept, folder)
    for name, origin, copy in kept.values():
        with open(os.path.join(FIXTURES, name), "wb") as out:
            out.write(copy)
        print(f"corrupt_fixtures: wrote tests/fixtures/fbx/{name} ({origin})")


if __name__ == "__main__":
    main()
