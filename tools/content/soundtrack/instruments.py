"""The soundtrack's instruments: each function renders one hit or note to a
mono (n,) or stereo (2, n) array that starts and ends at zero. Drums are
synthesised from sines, band-limited square partials and filtered noise;
tonal parts from wavetable saws and squares through resonant filters with
their own envelopes. Every random source takes an explicit seed.
"""
import functools
import math

import numpy as np

from dsp import (SAMPLE_RATE, adsr, bandpass, fade_edges, highpass, lowpass,
                 lowpass4, midi_to_hz, noise, oscillator, pan, percussive,
                 saturate, seconds_to_samples)

METAL_PARTIALS_HZ = (205.3, 304.4, 369.6, 522.7, 540.0, 800.0)


def _times(count):
    return np.arange(count) / SAMPLE_RATE


# ---------------------------------------------------------------- drums

@functools.lru_cache(maxsize=None)
def kick(drive=2.0, length=0.36):
    """Sine kick falling from about 190 Hz to 50 Hz, a short band-passed
    click on top, saturated for punch."""
    n = seconds_to_samples(length)
    t = _times(n)
    frequency = 50.0 + 140.0 * np.exp(-t / 0.032)
    body = oscillator("sine", frequency) * percussive(length, 0.001, 0.14)
    click = bandpass(noise(n, 11), 3200.0, 0.8) * percussive(length, 0.0005, 0.004)
    return fade_edges(saturate(body + 0.35 * click, drive), 0.001)


@functools.lru_cache(maxsize=None)
def snare(seed=21, length=0.32):
    n = seconds_to_samples(length)
    t = _times(n)
    tone = oscillator("sine", 180.0 + 40.0 * np.exp(-t / 0.01)) * percussive(length, 0.001, 0.05)
    rattle = highpass(bandpass(noise(n, seed), 4200.0, 0.7), 900.0)
    rattle = rattle * percussive(length, 0.001, 0.09)
    return fade_edges(0.7 * tone + 1.1 * rattle)


@functools.lru_cache(maxsize=None)
def clap(seed=31, length=0.42):
    """Three quick noise bursts and a longer tail, band-passed around 1.3 kHz."""
    n = seconds_to_samples(length)
    t = _times(n)
    bursts = sum(np.where(t >= start, np.exp(-np.maximum(t - start, 0.0) / 0.005), 0.0)
                 for start in (0.0, 0.011, 0.022))
    tail = np.where(t >= 0.03, np.exp(-np.maximum(t - 0.03, 0.0) / 0.1), 0.0)
    shape = fade_edges(0.6 * bursts + tail, 0.0008)
    body = bandpass(noise(n, seed), 1300.0, 1.4)
    return fade_edges(highpass(body * shape, 400.0))


def _metal(count, pitch_scale):
    squares = sum(oscillator("square", f * pitch_scale, count) for f in METAL_PARTIALS_HZ)
    return highpass(bandpass(squares, 9000.0, 0.9), 6500.0)


@functools.lru_cache(maxsize=None)
def hat(open_hat=False, seed=41):
    """Closed (40 ms) or open (250 ms) hi-hat: inharmonic square partials
    and noise above 6.5 kHz."""
    length = 0.5 if open_hat else 0.14
    decay = 0.16 if open_hat else 0.03
    n = seconds_to_samples(length)
    metal = _metal(n, 1.0 + 0.01 * (seed % 7))
    hiss = highpass(noise(n, seed), 7000.0, 0.8)
    return fade_edges((0.5 * metal + 0.6 * hiss) * percussive(length, 0.0008, decay))


@functools.lru_cache(maxsize=None)
def crash(seed=51, length=3.0):
    """Stereo cymbal wash for downbeats: noise and metal partials above 4 kHz
    decaying over about a second."""
    n = seconds_to_samples(length)
    env = percussive(length, 0.002, 0.9)
    channels = []
    for side in range(2):
        metal = _metal(n, 1.37 + 0.02 * side)
        hiss = highpass(noise(n, seed + side), 4000.0, 0.7)
        channels.append((0.4 * metal + 0.8 * hiss) * env)
    return fade_edges(np.stack(channels), 0.01)


@functools.lru_cache(maxsize=None)
def reverse_crash(seed=61, length=2.0):
    """A cymbal played backwards: swells over `length` seconds and stops."""
    return fade_edges(crash(seed, length + 1.0)[:, ::-1][:, -seconds_to_samples(length):], 0.004)


@functools.lru_cache(maxsize=None)
def riser(length, seed=71):
    """Stereo noise swell for the bars before a section: a band-pass sweeping
    from 300 Hz to 9 kHz while the level grows, cut off just before the
    downbeat."""
    n = seconds_to_samples(length)
    t = _times(n) / length
    centre = 300.0 * (30.0 ** t)
    level = t ** 2
    channels = [bandpass(noise(n, seed + side), centre, 1.2) * level for side in range(2)]
    return fade_edges(np.stack(channels), 0.02)


@functools.lru_cache(maxsize=None)
def impact(length=2.5):
    """Sub boom for the heaviest downbeats: a sine diving from 90 Hz to 34 Hz."""
    n = seconds_to_samples(length)
    t = _times(n)
    body = oscillator("sine", 34.0 + 56.0 * np.exp(-t / 0.12)) * percussive(length, 0.002, 0.7)
    return fade_edges(saturate(body, 1.5))


# ---------------------------------------------------------------- tonal parts

def bass(pitch, length, velocity=1.0, cutoff=320.0, sweep=900.0, q=0.9, drive=0.0,
         release=0.05):
    """Detuned saw pair through a 24 dB low-pass whose cutoff starts at
    `cutoff` + `sweep` Hz and falls back to `cutoff`, plus a sine at the
    fundamental for weight; optional saturation."""
    f = float(midi_to_hz(pitch))
    env = adsr(length, 0.003, 0.3, 0.75, release)
    n = env.size
    t = _times(n)
    tone = 0.6 * oscillator("saw", f, n) + 0.5 * oscillator("saw", f * 1.006, n, 0.3)
    tone = lowpass4(tone, cutoff + sweep * np.exp(-t / 0.08), q)
    if drive > 0.0:
        tone = saturate(tone, drive)
    sub = oscillator("sine", f, n)
    return velocity * env * (tone + 0.25 * sub)


def acid(pitch, length, velocity=1.0, accent=False, cutoff=600.0):
    """Squelchy resonant saw line for the heaviest part: two-pole low-pass at
    high resonance with a fast decaying sweep, driven into saturation, the
    fizz above 7 kHz rolled off again."""
    f = float(midi_to_hz(pitch))
    env = adsr(length, 0.004, 0.12, 0.5, 0.03)
    n = env.size
    t = _times(n)
    sweep = (2600.0 if accent else 1300.0) * np.exp(-t / (0.07 if accent else 0.05))
    tone = lowpass(oscillator("saw", f, n), cutoff + sweep, 4.5)
    tone = lowpass(saturate(tone * 0.8, 2.5), 7000.0, 0.6)
    return velocity * env * tone


def pluck(pitch, length, velocity=1.0, brightness=1.0, decay=0.22):
    """Arpeggio pluck: saw and square an octave apart, low-pass that snaps
    shut, quick exponential decay."""
    f = float(midi_to_hz(pitch))
    env = adsr(length, 0.002, decay, 0.0, 0.05)
    n = env.size
    t = _times(n)
    tone = 0.7 * oscillator("saw", f, n) + 0.3 * oscillator("square", 2.0 * f, n, 0.25)
    cutoff = 1.5 * f + brightness * 4500.0 * np.exp(-t / 0.07)
    return velocity * env * lowpass4(tone, cutoff, 1.4)


def pad(pitches, start, length, cutoff_at, seed, attack=0.6, release=1.4, voices=5,
        detune_cents=14.0):
    """Stereo supersaw chord: `voices` detuned saws per pitch with random
    phases, spread from left to right, through a low-pass whose cutoff
    follows `cutoff_at(seconds of the piece)`."""
    env = adsr(length, attack, 1.5, 0.85, release)
    n = env.size
    rng = np.random.default_rng(seed)
    left = np.zeros(n)
    right = np.zeros(n)
    for pitch in pitches:
        f = float(midi_to_hz(pitch))
        for v in range(voices):
            spread = (v - (voices - 1) / 2) / max(1, (voices - 1) / 2)
            cents = detune_cents * spread + rng.uniform(-2.0, 2.0)
            tone = oscillator("saw", f * 2.0 ** (cents / 1200.0), n, rng.random())
            panned = pan(tone, spread)
            left += panned[0]
            right += panned[1]
    cutoff = cutoff_at(start + _times(n))
    scale = 1.0 / (len(pitches) * math.sqrt(voices))
    return np.stack([lowpass(left, cutoff, 0.8), lowpass(right, cutoff, 0.8)]) * env * scale


def lead(pitch, length, velocity=1.0, glide_from=None, brightness=1.0, release=0.18):
    """Stereo lead: two saws detuned +-7 cents (one per side) and a square an
    octave down, delayed vibrato on long notes, optional short glide from the
    previous pitch, 24 dB low-pass with an envelope."""
    env = adsr(length, 0.006, 0.35, 0.8, release)
    n = env.size
    t = _times(n)
    semitones = np.full(n, float(pitch))
    if glide_from is not None:
        semitones += (glide_from - pitch) * np.exp(-t / 0.015)
    vibrato_depth = 0.22 * np.clip((t - 0.3) / 0.3, 0.0, 1.0)
    semitones += vibrato_depth * np.sin(2.0 * math.pi * 5.5 * t)
    f = midi_to_hz(semitones)
    a = oscillator("saw", f * 2.0 ** (7 / 1200.0))
    b = oscillator("saw", f * 2.0 ** (-7 / 1200.0), phase=0.4)
    low = 0.45 * oscillator("square", f / 2.0, phase=0.1)
    cutoff = 1800.0 + brightness * 3200.0 * np.exp(-t / 0.25)
    left = lowpass4(a + low, cutoff, 1.1)
    right = lowpass4(b + low, cutoff, 1.1)
    return np.stack([0.85 * left + 0.15 * right, 0.15 * left + 0.85 * right]) * env * velocity * 0.5


def stab(pitches, length, velocity=1.0):
    """Short stereo saw chord with a snappy filter for off-beat hits."""
    env = adsr(length, 0.002, 0.08, 0.3, 0.06)
    n = env.size
    t = _times(n)
    cutoff = 900.0 + 5000.0 * np.exp(-t / 0.05)
    channels = []
    for side in range(2):
        tone = sum(oscillator("saw", float(midi_to_hz(p)) * 2.0 ** ((6 if side else -6) / 1200.0),
                              n, 0.13 * k + 0.5 * side) for k, p in enumerate(pitches))
        channels.append(lowpass4(tone, cutoff, 1.3))
    return np.stack(channels) * env * velocity / len(pitches)
