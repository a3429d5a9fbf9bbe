"""Musical time grid and note placement of the soundtrack.

The show runs at 120 BPM: one bar is 2 s, one beat 0.5 s, one sixteenth-note
step 0.125 s. The picture's sync rows are 1/16 s, so a bar is 32 rows and a
step is 2 rows. Positions are given as bar (0-based) and step (sixteenths
within the bar, fractions allowed); `Bus` adds rendered notes into a stereo
buffer at the sample where their position falls.
"""
from dataclasses import dataclass

import numpy as np

from dsp import SAMPLE_RATE

BEATS_PER_MINUTE = 120
SECONDS_PER_BEAT = 60.0 / BEATS_PER_MINUTE       # 0.5 s
STEPS_PER_BAR = 16                               # sixteenth notes
SECONDS_PER_STEP = SECONDS_PER_BEAT / 4          # 0.125 s
SECONDS_PER_BAR = SECONDS_PER_STEP * STEPS_PER_BAR   # 2.0 s
ROWS_PER_SECOND = 16                             # sync rows of the picture
LENGTH_SECONDS = 142.0
LENGTH_SAMPLES = int(round(LENGTH_SECONDS * SAMPLE_RATE))

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def seconds_at(bar, step=0.0):
    """Start time in seconds of `step` (sixteenths) in `bar`."""
    return bar * SECONDS_PER_BAR + step * SECONDS_PER_STEP


def sample_at(bar, step=0.0):
    return int(round(seconds_at(bar, step) * SAMPLE_RATE))


def seconds_at_row(row):
    return row / ROWS_PER_SECOND


def bar_at_seconds(seconds):
    return seconds / SECONDS_PER_BAR


def note_number(name):
    """MIDI note number of a name such as "A4", "C#5" or "Bb2" (A4 = 69)."""
    letter = name[0].upper()
    rest = name[1:]
    semitone = NOTE_NAMES[letter]
    while rest and rest[0] in "#b":
        semitone += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + semitone


@dataclass(frozen=True)
class Note:
    start: float      # seconds
    length: float     # seconds the note is held
    pitch: int        # MIDI note number
    velocity: float   # 0..1


def parse_phrase(text, bar, steps_per_bar=STEPS_PER_BAR, velocity=1.0):
    """Notes of a phrase written as "A4/3 D5/3 r/2 ..." (name or r for rest,
    then the length in sixteenths), starting at the beginning of `bar`.
    A phrase must fill whole bars."""
    notes = []
    step = 0.0
    for token in text.split():
        name, length = token.split("/")
        length = float(length)
        if name != "r":
            notes.append(Note(seconds_at(bar, step), length * SECONDS_PER_STEP,
                              note_number(name), velocity))
        step += length
    if step % steps_per_bar != 0:
        raise ValueError("parse_phrase: phrase of %g steps does not fill whole bars: %s"
                         % (step, text))
    return notes


def hits(pattern, bar, velocity=1.0):
    """Start times of a one-bar drum pattern of 16 characters: "x" full hit,
    "o" softer hit, "." rest. Returns (seconds, velocity) pairs."""
    if len(pattern) != STEPS_PER_BAR:
        raise ValueError("hits: pattern must have 16 steps: " + pattern)
    levels = {"x": 1.0, "o": 0.55}
    return [(seconds_at(bar, i), velocity * levels[c])
            for i, c in enumerate(pattern) if c in levels]


class Bus:
    """A stereo mix buffer of the whole piece."""

    def __init__(self, length=LENGTH_SAMPLES):
        self.signal = np.zeros((2, length))

    def add(self, seconds, sound, gain=1.0):
        """Adds a mono (n,) or stereo (2, n) sound starting at `seconds`;
        whatever falls past the end of the piece is dropped."""
        start = int(round(seconds * SAMPLE_RATE))
        sound = np.asarray(sound)
        if sound.ndim == 1:
            sound = np.stack([sound, sound])
        end = min(start + sound.shape[-1], self.signal.shape[-1])
        if end <= start:
            return
        self.signal[:, start:end] += gain * sound[:, :end - start]
