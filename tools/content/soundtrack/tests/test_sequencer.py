"""Tests of the soundtrack's time grid, note parsing and note placement:
notes must land on the exact sample of their bar and step, and the score's
sections must begin where the picture cuts."""
import unittest

import soundtrack_path  # noqa: F401  (before numpy and the tool's modules)
import numpy as np

import arrangement
from dsp import SAMPLE_RATE
from sequencer import (LENGTH_SAMPLES, Bus, hits, note_number, parse_phrase,
                       sample_at, seconds_at, seconds_at_row)


class GridTest(unittest.TestCase):
    def test_bar_and_step_map_to_samples(self):
        cases = [  # bar, step (sixteenths), expected seconds
            (0, 0, 0.0), (8, 0, 16.0), (20, 0, 40.0), (1, 4, 2.5),
            (3, 0.5, 6.0625), (70, 15, 141.875),
        ]
        for bar, step, seconds in cases:
            with self.subTest(bar=bar, step=step):
                self.assertAlmostEqual(seconds_at(bar, step), seconds)
                self.assertEqual(sample_at(bar, step), round(seconds * SAMPLE_RATE))

    def test_sync_rows_are_sixteenths_of_a_second_and_a_bar_is_32_rows(self):
        self.assertEqual(seconds_at_row(32), seconds_at(1))
        self.assertEqual(seconds_at_row(2), seconds_at(0, 1))

    def test_sections_start_at_the_picture_cuts_and_fill_142_seconds(self):
        cuts = [0, 16, 40, 56, 72, 96, 112, 136]
        starts = [seconds_at(first) for _, first, _ in arrangement.SECTIONS]
        self.assertEqual(starts, cuts)
        for (_, _, end), (_, first, _) in zip(arrangement.SECTIONS, arrangement.SECTIONS[1:]):
            self.assertEqual(end, first)
        self.assertEqual(seconds_at(arrangement.SECTIONS[-1][2]), 142.0)
        self.assertEqual(len(arrangement.PROGRESSION), arrangement.SECTIONS[-1][2])
        self.assertEqual(LENGTH_SAMPLES, 142 * SAMPLE_RATE)


class NoteTest(unittest.TestCase):
    def test_note_names(self):
        for name, number in [("A4", 69), ("C4", 60), ("C#6", 85), ("Bb1", 34),
                             ("F#4", 66), ("B3", 59), ("Cb4", 59)]:
            with self.subTest(name=name):
                self.assertEqual(note_number(name), number)

    def test_phrase_places_notes_after_rests_at_their_steps(self):
        notes = parse_phrase("A4/3 D5/3 r/2 F5/8", 2, velocity=0.5)
        self.assertEqual([n.pitch for n in notes], [69, 74, 77])
        self.assertEqual([n.start for n in notes], [4.0, 4.375, 5.0])
        self.assertEqual([n.length for n in notes], [0.375, 0.375, 1.0])
        self.assertTrue(all(n.velocity == 0.5 for n in notes))

    def test_phrase_that_does_not_fill_its_bars_is_refused(self):
        with self.assertRaises(ValueError):
            parse_phrase("A4/3 D5/3", 0)

    def test_every_phrase_of_the_score_fills_whole_bars(self):
        phrases = arrangement.THEME + arrangement.THEME_ENDING + tuple(arrangement.BURN_RIFF.values())
        for phrase in phrases:
            with self.subTest(phrase=phrase):
                self.assertTrue(parse_phrase(phrase, 0))

    def test_drum_pattern_hits(self):
        self.assertEqual(hits("x...o...........", 1, velocity=0.5),
                         [(2.0, 0.5), (2.5, 0.275)])
        with self.assertRaises(ValueError):
            hits("x...", 0)


class BusTest(unittest.TestCase):
    def test_sound_starts_on_the_sample_of_its_position(self):
        bus = Bus(length=20 * SAMPLE_RATE)
        click = np.array([1.0, 0.5])
        bus.add(seconds_at(8, 4), click)
        bus.add(seconds_at(2, 3), np.stack([click, -click]), gain=2.0)
        left, right = bus.signal
        self.assertEqual(list(np.flatnonzero(left)), [sample_at(2, 3), sample_at(2, 3) + 1,
                                                     sample_at(8, 4), sample_at(8, 4) + 1])
        self.assertEqual(right[sample_at(2, 3)], -2.0)
        self.assertEqual(left[sample_at(8, 4) + 1], 0.5)

    def test_sound_running_past_the_end_is_cut(self):
        bus = Bus(length=100)
        bus.add(98 / SAMPLE_RATE, np.ones(10))
        bus.add(200 / SAMPLE_RATE, np.ones(10))
        self.assertEqual(bus.signal.sum(), 4.0)


if __name__ == "__main__":
    unittest.main()
