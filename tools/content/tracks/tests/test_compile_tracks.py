"""Tests of the sync-track compiler: the exact bytes of the track format, the
source -> bytes -> source round trip, rejection of malformed lines with file
name and line number, and the authored tracks themselves (present, current,
within the ranges their uniforms expect)."""
import contextlib
import io
import os
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))

import compile_tracks as ct  # noqa: E402

SOURCE = os.path.join(HERE, "..", "sync.tracks")
ROOT = os.path.normpath(os.path.join(HERE, "../../../.."))
SHIPPED = os.path.join(ROOT, "data", "tracks")
SHOW_TRACKS = ("demo.flash", "demo.chromVis", "demo.chromStrength", "demo.chromYVar",
               "demo.chromTimeVar", "mosaic.offset", "mosaic.pscale", "room.lamp", "fractal.noise",
               "burn.dolly", "burn.truck")


def authored_tracks():
    with open(SOURCE, encoding="utf-8") as source:
        return ct.parse(source.read(), SOURCE)


class FormatTest(unittest.TestCase):
    def test_bytes_follow_the_layout_field_by_field(self):
        keys = [(0, 1.0, 1), (260, -0.1, 3), (2**31 - 1, 2.5, 0)]
        data = ct.encode(keys)
        self.assertEqual(len(data), 4 + 9 * len(keys))
        self.assertEqual(data[:4], bytes([3, 0, 0, 0]))
        self.assertEqual(data[4 + 9:8 + 9], bytes([4, 1, 0, 0]))             # row 260
        self.assertEqual(data[8 + 9:12 + 9], struct.pack("<f", -0.1))        # float32, not double
        self.assertEqual(data[12 + 9], 3)                                    # one type byte
        self.assertEqual(data[4 + 18:8 + 18], bytes([0xFF, 0xFF, 0xFF, 0x7F]))

    def test_an_empty_track_is_just_a_zero_count(self):
        self.assertEqual(ct.encode([]), bytes(4))
        self.assertEqual(ct.decode(bytes(4)), [])

    def test_decode_refuses_lengths_that_disagree_with_the_count(self):
        whole = ct.encode([(0, 1.0, 0), (8, 0.0, 1)])
        for data in (whole[:-1], whole + b"\0", whole[:3], struct.pack("<i", -1)):
            with self.subTest(length=len(data)), self.assertRaises(ValueError):
                ct.decode(data)


class PositionTest(unittest.TestCase):
    def test_bar_beat_and_rows(self):
        cases = [("0:1", 0), ("0:4", 24), ("8:1", 256), ("8:1+4", 260), ("70:4+7", 2271),
                 ("300", 300), ("0", 0)]
        for text, row in cases:
            with self.subTest(text=text):
                self.assertEqual(ct.parse_row(text, "x:1"), row)
                self.assertEqual(ct.parse_row(ct.position_text(row), "x:1"), row)


class RoundTripTest(unittest.TestCase):
    def test_source_to_bytes_to_source_gives_the_same_bytes(self):
        tracks = authored_tracks()
        again = ct.parse(ct.format_source(tracks), "formatted")
        self.assertEqual(list(again), list(tracks))
        for name, keys in tracks.items():
            with self.subTest(track=name):
                self.assertEqual(ct.encode(again[name]), ct.encode(keys))
                self.assertEqual(ct.decode(ct.encode(keys)), keys)

    def test_values_that_need_every_float32_digit_survive(self):
        keys = [(0, struct.unpack("<f", struct.pack("<f", 0.1))[0], 2),
                (1, struct.unpack("<f", struct.pack("<I", 0x3F7FFFFF))[0], 0),
                (2, struct.unpack("<f", struct.pack("<I", 0x00000001))[0], 0)]
        text = ct.format_source({"a.b": keys})
        self.assertEqual(ct.encode(ct.parse(text, "t")["a.b"]), ct.encode(keys))


class MalformedSourceTest(unittest.TestCase):
    GOOD = "track first.track\n0:1 1 step\n"  # lines 1-2: a good track before the fault
    CASES = [  # source, line of the fault, words the message must contain
        ("0:1 1 linear\n", 1, "before the first 'track'"),
        (GOOD + "track demo.flash\n\n0:5 1 linear\n", 5, "beat 5"),
        (GOOD + "track demo.flash\n0:0 1 linear\n", 4, "beat 0"),
        (GOOD + "track demo.flash\n0:1 1 cubic\n", 4, "interpolation 'cubic'"),
        (GOOD + "track demo.flash\n0:1 one linear\n", 4, "not a number"),
        (GOOD + "track demo.flash\n0:1 nan linear\n", 4, "not finite"),
        (GOOD + "track demo.flash\n0:1 1e39 linear\n", 4, "32-bit float"),
        (GOOD + "track demo.flash\n0:1 1\n", 4, "needs a position"),
        (GOOD + "track demo.flash\n0:1 1 linear extra\n", 4, "needs a position"),
        (GOOD + "track demo.flash\n-3 1 linear\n", 4, "not a position"),
        (GOOD + "track demo.flash\n1:1 1 step\n0:4 0 step\n", 5, "row 24 does not come after row 32"),
        (GOOD + "track demo.flash\n8:1 1 step\n256 0 step\n", 5, "does not come after"),
        (GOOD + "track demo.flash\n99999999:1 1 step\n", 4, "beyond the last row"),
        (GOOD + "track a.b\n0:1 1 step\n# note\ntrack a.b\n", 6, "defined twice"),
        (GOOD + "track flash\n", 3, "track group.parameter"),
        (GOOD + "track demo.flash extra\n", 3, "track group.parameter"),
    ]

    def test_each_fault_names_file_and_line_and_writes_nothing(self):
        for text, line, words in self.CASES:
            with self.subTest(source=text), tempfile.TemporaryDirectory() as tmp:
                source = os.path.join(tmp, "bad.tracks")
                with open(source, "w", encoding="utf-8") as out:
                    out.write(text)
                errors = io.StringIO()
                with contextlib.redirect_stderr(errors):
                    ok = ct.compile_file(source, os.path.join(tmp, "out"))
                self.assertFalse(ok)
                self.assertIn(f"{source}:{line}: ", errors.getvalue())
                self.assertIn(words, errors.getvalue())
                self.assertEqual(errors.getvalue().count("\n"), 1)
                self.assertFalse(os.path.exists(os.path.join(tmp, "out")))

    def test_an_unreadable_source_is_reported(self):
        errors = io.StringIO()
        with contextlib.redirect_stderr(errors), tempfile.TemporaryDirectory() as tmp:
            self.assertFalse(ct.compile_file(os.path.join(tmp, "missing.tracks"), tmp))
        self.assertIn("missing.tracks", errors.getvalue())

    def test_comments_blank_lines_and_spacing_are_free(self):
        text = "# head\n\ntrack a.b   # the track\n   0:1\t0.5   smooth  # a key\n\n1:1 1 step\n"
        self.assertEqual(ct.parse(text, "t"), {"a.b": [(0, 0.5, 2), (32, 1.0, 0)]})


class AuthoredTracksTest(unittest.TestCase):
    RANGES = {  # track: lowest, highest value its uniform makes sense with
        "demo.flash": (0.0, 1.0), "demo.chromVis": (0.0, 1.0), "demo.chromStrength": (0.0, 2.0),
        "demo.chromTimeVar": (0.0, 1.0), "demo.chromYVar": (0.0, 6.0),
        "mosaic.offset": (0.0, 5.0), "mosaic.pscale": (0.0, 2.0), "room.lamp": (-1.0, 1.0),
        "fractal.noise": (0.0, 1.0),
        "burn.dolly": (0.0, 4.0), "burn.truck": (-3.0, 3.0),  # world units: inside the hall
    }
    LAST_ROW = 142 * 16

    def test_every_track_the_show_reads_is_authored_within_its_range(self):
        tracks = authored_tracks()
        self.assertEqual(sorted(tracks), sorted(SHOW_TRACKS))
        for name, (low, high) in self.RANGES.items():
            with self.subTest(track=name):
                values = [value for _, value, _ in tracks[name]]
                self.assertGreaterEqual(min(values), low)
                self.assertLessEqual(max(values), high)
                self.assertLess(tracks[name][-1][0], self.LAST_ROW)

    def test_every_flash_is_dark_again_within_half_a_second(self):
        keys = authored_tracks()["demo.flash"]
        for i, (row, value, _) in enumerate(keys):
            if value > 0 and (i == 0 or keys[i - 1][1] == 0):
                dark = next(r for r, v, _ in keys[i:] if v == 0)
                with self.subTest(row=row):
                    self.assertLessEqual(dark - row, 8)

    def test_the_room_lamp_jumps_on_every_kick_and_nowhere_else(self):
        # The room's beat (soundtrack/arrangement.py): a kick on every beat
        # of bars 8 to 19 but the last beat of bar 19.
        kicks = [bar * 32 + beat * 8 for bar in range(8, 20) for beat in range(4)][:-1]
        keys = {row: value for row, value, _ in authored_tracks()["room.lamp"]}
        for kick in kicks:
            with self.subTest(row=kick):
                self.assertGreaterEqual(keys.get(kick, -1.0), 0.5)
                after = [value for row, value in keys.items() if kick < row < kick + 8]
                self.assertTrue(after)
                self.assertLess(max(after), keys[kick] - 0.3)
        between = [row for row, value in keys.items() if value >= 0.5 and row not in kicks and row < 20 * 32]
        self.assertEqual(between, [])

    def test_the_shipped_files_are_compiled_from_the_current_source(self):
        for name, keys in authored_tracks().items():
            with self.subTest(track=name):
                with open(ct.track_path(SHIPPED, name), "rb") as shipped:
                    self.assertEqual(shipped.read(), ct.encode(keys))


if __name__ == "__main__":
    unittest.main()
