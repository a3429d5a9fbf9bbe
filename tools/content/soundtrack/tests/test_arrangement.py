"""Tests of the score's timing against the picture: the instruments are
replaced by stand-ins that render nothing, so the whole score is walked in
well under a second and only where and when each sound is placed is
checked."""
import unittest
from unittest import mock

import soundtrack_path  # noqa: F401  (before numpy and the tool's modules)
import numpy as np

import arrangement
from sequencer import LENGTH_SECONDS, SECONDS_PER_STEP

PICTURE_CUTS = (16.0, 40.0, 56.0, 72.0, 96.0, 112.0, 136.0)


class StandInInstruments:
    """Every instrument returns a fresh two-sample sound and remembers which
    instrument made it."""

    def __init__(self):
        self.made_by = {}

    def __getattr__(self, name):
        def make(*args, **kwargs):
            sound = np.zeros((2, 2)) if name in ("crash", "pad", "lead", "stab", "riser",
                                                   "reverse_crash") else np.zeros(2)
            self.made_by[id(sound)] = name
            return sound
        return make


class RecordingScore(arrangement.Score):
    def __init__(self, instruments):
        self.buses = {}
        self.kick_times = []
        self.placed = []          # (instrument or None, bus, seconds)
        self.instruments = instruments

    def play(self, bus, seconds, sound, gain=1.0, reverb=0.0, delay=0.0):
        self.placed.append((self.instruments.made_by.get(id(sound)), bus, seconds))


def walk_score():
    instruments = StandInInstruments()
    score = RecordingScore(instruments)
    with mock.patch.object(arrangement, "ins", instruments), \
            mock.patch.object(arrangement, "Score", lambda: score):
        arrangement.render_score()
    return score


class ScoreTimingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.score = walk_score()

    def test_a_crash_marks_every_picture_cut(self):
        crashes = {seconds for name, _, seconds in self.score.placed if name == "crash"}
        for cut in PICTURE_CUTS:
            with self.subTest(cut=cut):
                self.assertIn(cut, crashes)

    def test_every_sound_starts_inside_the_piece(self):
        starts = [seconds for _, _, seconds in self.score.placed]
        self.assertGreaterEqual(min(starts), 0.0)
        self.assertLess(max(starts), LENGTH_SECONDS)

    def test_kicks_sit_on_the_sixteenth_grid_and_rest_where_the_music_breathes(self):
        kicks = np.array(self.score.kick_times)
        steps = kicks / SECONDS_PER_STEP
        np.testing.assert_allclose(steps, np.round(steps), atol=1e-9)
        quiet_spans = [(0.0, 16.0), (40.0, 48.0), (136.001, LENGTH_SECONDS)]
        for start, end in quiet_spans:
            with self.subTest(span=(start, end)):
                self.assertFalse(np.any((kicks >= start) & (kicks < end)))
        self.assertIn(136.0, kicks)

    def test_the_beat_drops_out_on_the_last_beat_before_each_break(self):
        kicks = set(self.score.kick_times)
        for cut in (40.0, 80.0, 88.0, 96.0, 112.0):
            with self.subTest(cut=cut):
                self.assertNotIn(cut - 0.5, kicks)
                self.assertIn(cut - 1.0, kicks)


if __name__ == "__main__":
    unittest.main()
