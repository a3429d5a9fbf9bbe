"""The score of "Lumenfall (Short Edit)": D minor, 120 BPM, 71 bars = 142 s.

Sections follow the show's picture cuts (bars are 2 s):
  bars  0-7   intro      0-16 s   pads open up, arpeggio and hats creep in
  bars  8-19  room      16-40 s   four-on-the-floor beat and rolling bass
  bars 20-27  fractal   40-56 s   no kick, wide pads, echoing plucks
  bars 28-35  greetings 56-72 s   beat back, the lead plays the theme
  bars 36-47  burn      72-96 s   acid line, stabs, heaviest drums (8 s cuts)
  bars 48-55  cubes     96-112 s  octave bass and 16th arpeggio, build-up
  bars 56-67  climax   112-136 s  everything, theme an octave up
  bars 68-70  outro    136-142 s  final D major chord rings out

`Score` renders every part into its own stereo bus plus reverb and delay
sends; mixdown.py turns the buses into the master.
"""
import math

import numpy as np

import instruments as ins
from dsp import SAMPLE_RATE
from sequencer import (SECONDS_PER_STEP, Bus, hits, parse_phrase, seconds_at,
                       note_number)

# name -> (bass root, pad voicing) as note names
CHORDS = {
    "Dm": ("D2", ("A3", "D4", "F4", "A4")),
    "Bb": ("Bb1", ("Bb3", "D4", "F4", "A4")),
    "F": ("F2", ("A3", "C4", "F4", "A4")),
    "C": ("C2", ("G3", "C4", "E4", "G4")),
    "Gm": ("G1", ("G3", "Bb3", "D4", "G4")),
    "A": ("A1", ("A3", "C#4", "E4", "G4")),
    "D": ("D2", ("A3", "D4", "F#4", "A4", "D5")),
}

PROGRESSION = (
    ["Dm", "Dm", "Bb", "Bb", "F", "F", "C", "C"]                 # intro
    + ["Dm", "Bb", "F", "C"] * 3                                  # room
    + ["Bb", "Bb", "F", "F", "Gm", "Gm", "A", "A"]                # fractal
    + ["Dm", "Bb", "F", "C"] * 2                                  # greetings
    + ["Dm", "Dm", "Bb", "C"] * 3                                 # burn
    + ["Bb", "C", "Dm", "Dm", "Bb", "C", "A", "A"]                # cubes
    + ["Dm", "Bb", "F", "C", "Dm", "Bb", "F", "C", "Gm", "Bb", "C", "A"]  # climax
    + ["D", "D", "D"]                                             # outro
)

SECTIONS = (  # name, first bar, bar after the last
    ("intro", 0, 8), ("room", 8, 20), ("fractal", 20, 28), ("greetings", 28, 36),
    ("burn", 36, 48), ("cubes", 48, 56), ("climax", 56, 68), ("outro", 68, 71),
)

THEME = (
    "A4/3 D5/3 E5/2 F5/4 E5/2 D5/2",
    "D5/3 F5/3 G5/2 F5/4 D5/2 C5/2",
    "C5/3 F5/3 A5/2 G5/4 F5/2 E5/2",
    "E5/6 D5/2 C5/4 r/4",
    "A4/3 D5/3 E5/2 F5/4 A5/2 G5/2",
    "F5/3 D5/3 F5/2 Bb5/4 A5/2 G5/2",
    "A5/3 F5/3 C6/2 A5/4 G5/2 F5/2",
    "E5/4 G5/4 E5/4 C5/4",
)
THEME_ENDING = (
    "G5/3 Bb5/3 D6/2 C6/4 Bb5/2 A5/2",
    "F5/3 Bb5/3 D6/2 C6/4 Bb5/2 C6/2",
    "C6/3 E6/3 G6/2 E6/4 D6/2 C6/2",
    "C#6/6 E6/2 G6/4 E6/4",
)
BURN_RIFF = {
    "Dm": "D5/2 D5/1 F5/2 D5/1 A5/2 G5/2 F5/2 E5/2 D5/2",
    "Bb": "D5/2 D5/1 F5/2 D5/1 Bb5/2 A5/2 F5/2 D5/2 F5/2",
    "C": "E5/2 E5/1 G5/2 E5/1 C6/2 G5/2 E5/2 D5/2 E5/2",
}

KICK_FOUR = "x...x...x...x..."
KICK_BURN = "x...x...x...x.o."
CLAP_BACKBEAT = "....x.......x..."
HATS_OFFBEAT = "..x...x...x...x."
HATS_SIXTEENTHS = "ooxoooxoooxoooxo"
SHAKER = "o.o.o.o.o.o.o.o."
FILL_HALF = "........x.x.xxxx"
FILL_FULL = "x...x.x.x.xxxxxx"
ACID_STEPS = ((0, True), (0, False), (12, False), (0, False), (0, False), (12, True),
              (0, False), (7, False), (0, False), (0, False), (12, True), (0, False),
              (7, False), (12, False), (0, True), (12, False))
ARP_ORDER = (0, 1, 2, 3, 4, 3, 2, 1)


def chord_at(bar):
    return PROGRESSION[min(bar, len(PROGRESSION) - 1)]


def bass_root(bar):
    return note_number(CHORDS[chord_at(bar)][0])


def pad_pitches(bar):
    return [note_number(n) for n in CHORDS[chord_at(bar)][1]]


def arp_pitches(bar):
    tones = [p + 12 for p in pad_pitches(bar)][:4]
    return tones + [tones[0] + 12]


class Score:
    """All parts of the piece rendered into named buses. Each `play` adds a
    sound to a bus and, scaled, to the reverb and delay sends."""

    BUSES = ("kick", "drums", "cymbals", "bass", "pads", "arp", "lead", "stabs", "fx")

    def __init__(self):
        self.buses = {name: Bus() for name in self.BUSES}
        self.reverb_send = Bus()
        self.delay_send = Bus()
        self.kick_times = []      # seconds; drives the side-chain ducking

    def play(self, bus, seconds, sound, gain=1.0, reverb=0.0, delay=0.0):
        self.buses[bus].add(seconds, sound, gain)
        if reverb:
            self.reverb_send.add(seconds, sound, gain * reverb)
        if delay:
            self.delay_send.add(seconds, sound, gain * delay)

    # ------------------------------------------------------------ drums

    def kicks(self, pattern, bar, velocity=1.0, drive=2.0):
        for seconds, level in hits(pattern, bar, velocity):
            self.play("kick", seconds, ins.kick(drive), 0.9 * level)
            self.kick_times.append(seconds)

    def backbeat(self, pattern, bar, velocity=1.0, with_snare=False, reverb=0.18):
        for seconds, level in hits(pattern, bar, velocity):
            self.play("drums", seconds, ins.clap(), 0.55 * level, reverb=reverb)
            if with_snare:
                self.play("drums", seconds, ins.snare(), 0.3 * level, reverb=reverb)

    def hats(self, pattern, bar, velocity=1.0, open_hat=False, side=0.4):
        for i, (seconds, level) in enumerate(hits(pattern, bar, velocity)):
            sound = ins.hat(open_hat, 41 + (bar * 16 + i) % 4)
            position = side if i % 2 else -side
            self.play("drums", seconds, _panned(sound, position), 0.22 * level, reverb=0.06)

    def fill(self, pattern, bar, velocity=1.0):
        """Snare roll that grows louder towards the next bar."""
        for seconds, level in hits(pattern, bar, velocity):
            growth = 0.45 + 0.55 * ((seconds / 2.0) % 1.0)
            self.play("drums", seconds, ins.snare(23), 0.4 * level * growth, reverb=0.2)

    def downbeat(self, bar, heavy=False, crash_gain=0.3):
        seconds = seconds_at(bar)
        self.play("cymbals", seconds, ins.crash(), crash_gain, reverb=0.25)
        if heavy:
            self.play("fx", seconds, ins.impact(), 0.5)

    def build_up(self, bar, bars=2, gain=0.16):
        length = bars * 2.0
        self.play("fx", seconds_at(bar), ins.riser(length), gain, reverb=0.3)

    # ------------------------------------------------------------ tonal parts

    def pads(self, first_bar, last_bar, cutoff_at, gain=0.5, attack=0.5, reverb=0.35,
             bars_per_chord=1):
        for bar in range(first_bar, last_bar, bars_per_chord):
            length = 2.0 * bars_per_chord
            sound = ins.pad(pad_pitches(bar), seconds_at(bar), length, cutoff_at,
                            seed=1000 + bar, attack=attack)
            self.play("pads", seconds_at(bar), sound, gain, reverb=reverb)

    def bass_line(self, bar, steps, velocity=1.0, octave_steps=(), length_steps=1.6,
                  cutoff=320.0, sweep=900.0, drive=0.0):
        root = bass_root(bar)
        for step in steps:
            pitch = root + (12 if step in octave_steps else 0)
            accent = 1.0 if step % 4 == 2 else 0.8
            sound = ins.bass(pitch, length_steps * SECONDS_PER_STEP, velocity * accent,
                             cutoff, sweep, drive=drive)
            self.play("bass", seconds_at(bar, step), sound, 0.55)

    def acid_line(self, bar, cutoff, velocity=1.0):
        root = bass_root(bar) + 12
        for step, (offset, accent) in enumerate(ACID_STEPS):
            sound = ins.acid(root + offset, 0.8 * SECONDS_PER_STEP,
                             velocity * (1.0 if accent else 0.7), accent, cutoff)
            self.play("bass", seconds_at(bar, step), _panned(sound, 0.0), 0.42,
                      reverb=0.05, delay=0.06)

    def arpeggio(self, bar, every=1, velocity=1.0, brightness=1.0, gain=0.16,
                 reverb=0.3, delay=0.25, decay=0.22):
        tones = arp_pitches(bar)
        for k, step in enumerate(range(0, 16, every)):
            pitch = tones[ARP_ORDER[(bar * 16 // every + k) % len(ARP_ORDER)]]
            sound = ins.pluck(pitch, 0.9 * every * SECONDS_PER_STEP, velocity, brightness, decay)
            self.play("arp", seconds_at(bar, step), _panned(sound, 0.6 if k % 2 else -0.6),
                      gain, reverb=reverb, delay=delay)

    def melody(self, phrases, first_bar, transpose=0, gain=0.32, brightness=1.0,
               reverb=0.22, delay=0.16, double_octave=False):
        notes = []
        for i, phrase in enumerate(phrases):
            notes += parse_phrase(phrase, first_bar + i)
        previous = None
        for note in notes:
            pitch = note.pitch + transpose
            glide = previous if previous is not None and abs(previous - pitch) <= 5 else None
            sound = ins.lead(pitch, note.length * 0.92, note.velocity, glide, brightness)
            self.play("lead", note.start, sound, gain, reverb=reverb, delay=delay)
            if double_octave:
                upper = ins.lead(pitch + 12, note.length * 0.92, note.velocity, None, 0.6)
                self.play("lead", note.start, upper, 0.35 * gain, reverb=reverb, delay=delay)
            previous = pitch

    def stabs(self, bar, pattern="..x..x....x..x..", gain=0.2):
        pitches = [p + 12 for p in pad_pitches(bar)[1:]]
        for seconds, level in hits(pattern, bar):
            self.play("stabs", seconds, ins.stab(pitches, 0.14, level), gain, reverb=0.25,
                      delay=0.1)


def _panned(mono, position):
    angle = (position + 1.0) * math.pi / 4.0
    return np.stack([mono * math.cos(angle), mono * math.sin(angle)]) * math.sqrt(2.0)


def _exponential_sweep(start_seconds, end_seconds, start_hz, end_hz):
    def cutoff_at(seconds):
        progress = np.clip((seconds - start_seconds) / (end_seconds - start_seconds), 0.0, 1.0)
        return start_hz * (end_hz / start_hz) ** progress
    return cutoff_at


def _constant(hz):
    return lambda seconds: np.full(np.shape(seconds), hz)


# ---------------------------------------------------------------- sections

def intro(score):
    sweep = _exponential_sweep(0.0, 16.0, 350.0, 3200.0)
    score.pads(0, 8, sweep, gain=0.55, attack=1.2, reverb=0.45, bars_per_chord=2)
    score.play("fx", 0.0, ins.impact(), 0.25, reverb=0.4)
    for bar in range(2, 4):
        score.arpeggio(bar, every=4, velocity=0.35 + 0.1 * (bar - 2), brightness=0.2,
                       gain=0.12, reverb=0.5, delay=0.5, decay=0.3)
    for bar in range(4, 8):
        score.bass_line(bar, (0,), velocity=0.6, length_steps=15.0, cutoff=160.0, sweep=120.0)
        score.arpeggio(bar, every=2, velocity=0.5 + 0.1 * (bar - 4), brightness=0.3 + 0.15 * (bar - 4),
                       gain=0.13, reverb=0.4, delay=0.4)
    for bar in (6, 7):
        score.hats(HATS_OFFBEAT, bar, velocity=0.35 + 0.2 * (bar - 6))
    score.build_up(6, 2)
    score.play("cymbals", seconds_at(7), ins.reverse_crash(), 0.22)


def room(score):
    score.downbeat(8, heavy=True)
    score.pads(8, 20, _constant(2200.0), gain=0.42)
    for bar in range(8, 20):
        last = bar == 19
        score.kicks("x...x...x......." if last else KICK_FOUR, bar)
        score.backbeat(CLAP_BACKBEAT, bar)
        score.hats(HATS_OFFBEAT if bar < 12 else HATS_SIXTEENTHS, bar, velocity=0.8)
        if bar >= 12:
            score.hats(HATS_OFFBEAT, bar, velocity=0.5, open_hat=True)
        score.bass_line(bar, (2, 3, 6, 7, 10, 11, 14, 15), octave_steps=(15,),
                        length_steps=0.9, cutoff=380.0, sweep=1100.0)
        if bar >= 14:
            score.arpeggio(bar, velocity=0.7, brightness=0.5 + 0.08 * (bar - 14), gain=0.11)
    score.fill(FILL_HALF, 19)
    score.build_up(18, 2, gain=0.1)


def fractal(score):
    score.downbeat(20, crash_gain=0.25)
    score.pads(20, 28, _exponential_sweep(40.0, 56.0, 1400.0, 2600.0), gain=0.36, attack=0.9,
               reverb=0.6, bars_per_chord=2)
    for bar in range(20, 28):
        if bar % 2 == 0:
            score.bass_line(bar, (0,), velocity=0.7, length_steps=30.0, cutoff=180.0, sweep=200.0)
        score.arpeggio(bar, every=2, velocity=0.75, brightness=0.6, gain=0.13, reverb=0.5,
                       delay=0.5, decay=0.3)
        score.hats(SHAKER, bar, velocity=0.45, side=0.6)
        if bar >= 24:
            score.backbeat("........x.......", bar, velocity=0.7, reverb=0.5)
            score.kicks("x...............", bar, velocity=0.7)
    score.fill(FILL_HALF, 27, velocity=0.8)
    score.build_up(26, 2)


def greetings(score):
    score.downbeat(28, heavy=True)
    score.pads(28, 36, _constant(2600.0), gain=0.28)
    score.melody(THEME, 28, gain=0.28)
    for bar in range(28, 36):
        score.kicks(KICK_FOUR, bar)
        score.backbeat(CLAP_BACKBEAT, bar)
        score.hats(HATS_OFFBEAT, bar, velocity=0.8)
        score.hats(SHAKER, bar, velocity=0.4, side=0.5)
        score.bass_line(bar, (2, 3, 6, 7, 10, 11, 14, 15), octave_steps=(7, 15),
                        length_steps=0.9, cutoff=320.0, sweep=1200.0)
        score.arpeggio(bar, every=2, velocity=0.6, brightness=0.6, gain=0.08)
    score.fill(FILL_HALF, 35)


def burn(score):
    for cut in (36, 40, 44):
        score.downbeat(cut, heavy=True, crash_gain=0.33)
    score.pads(36, 48, _constant(1800.0), gain=0.3)
    for bar in range(36, 48):
        before_cut = bar in (39, 43, 47)
        score.kicks("x...x...x......." if before_cut else KICK_BURN, bar, drive=3.0)
        score.backbeat(CLAP_BACKBEAT, bar, with_snare=True)
        score.hats(HATS_SIXTEENTHS, bar, velocity=1.0)
        score.hats(HATS_OFFBEAT, bar, velocity=0.65, open_hat=True)
        part = (bar - 36) // 4
        score.acid_line(bar, cutoff=500.0 + 350.0 * part + 60.0 * ((bar - 36) % 4))
        score.bass_line(bar, (0, 2, 4, 6, 8, 10, 12, 14), velocity=0.8, length_steps=1.5,
                        cutoff=150.0, sweep=250.0, drive=1.5)
        score.stabs(bar, gain=0.26 + 0.05 * part)
        if part == 2:
            score.melody([BURN_RIFF[chord_at(bar)]], bar, gain=0.24, brightness=1.3)
        if before_cut:
            score.fill(FILL_HALF if bar < 47 else FILL_FULL, bar, velocity=0.9)
    score.build_up(46, 2, gain=0.12)


def cubes(score):
    score.downbeat(48, crash_gain=0.3)
    score.pads(48, 56, _exponential_sweep(96.0, 112.0, 1800.0, 4500.0), gain=0.36)
    for bar in range(48, 56):
        last = bar == 55
        score.kicks("x...x...x......." if last else KICK_FOUR, bar)
        score.backbeat(CLAP_BACKBEAT, bar)
        score.hats(HATS_SIXTEENTHS, bar, velocity=0.85)
        score.hats("x...x...x...x...", bar, velocity=0.35, open_hat=True, side=0.1)
        score.bass_line(bar, tuple(range(0, 16, 2)), octave_steps=(2, 6, 10, 14),
                        length_steps=1.4, cutoff=380.0, sweep=1400.0)
        score.arpeggio(bar, velocity=0.85, brightness=0.8 + 0.05 * (bar - 48), gain=0.14)
    score.fill(FILL_HALF, 54, velocity=0.7)
    score.fill(FILL_FULL, 55)
    score.build_up(54, 2, gain=0.2)


def climax(score):
    for cut in (56, 60, 64):
        score.downbeat(cut, heavy=cut == 56, crash_gain=0.33)
    score.pads(56, 68, _constant(4200.0), gain=0.38)
    score.melody(THEME + THEME_ENDING, 56, transpose=0, gain=0.34, brightness=1.2,
                 double_octave=True)
    for bar in range(56, 68):
        last = bar == 67
        score.kicks("x...x...x...x..." if not last else "x...x...x.......", bar, drive=2.5)
        score.backbeat(CLAP_BACKBEAT, bar, with_snare=True)
        score.hats(HATS_SIXTEENTHS, bar, velocity=0.9)
        score.hats(HATS_OFFBEAT, bar, velocity=0.5, open_hat=True)
        score.bass_line(bar, (1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15), octave_steps=(7, 15),
                        length_steps=0.85, cutoff=340.0, sweep=1300.0, drive=1.2)
        score.arpeggio(bar, velocity=0.75, brightness=0.9, gain=0.1)
        score.stabs(bar, "..x.....x.....x.", gain=0.12)
    score.fill(FILL_HALF, 67)
    score.build_up(66, 2, gain=0.1)


def outro(score):
    score.downbeat(68, heavy=True, crash_gain=0.35)
    score.kicks("x...............", 68)
    chord = ins.pad(pad_pitches(68), seconds_at(68), 3.0, _exponential_sweep(136.0, 142.0, 3500.0, 700.0),
                    seed=4242, attack=0.02, release=2.8)
    score.play("pads", seconds_at(68), chord, 0.6, reverb=0.5)
    score.melody(["D6/24 r/8"], 68, gain=0.3, brightness=0.8, reverb=0.4, delay=0.25)
    score.play("bass", seconds_at(68), ins.bass(note_number("D2"), 2.5, 0.9, 200.0, 600.0, release=1.5), 0.55)


def render_score():
    score = Score()
    for section in (intro, room, fractal, greetings, burn, cubes, climax, outro):
        section(score)
    return score
