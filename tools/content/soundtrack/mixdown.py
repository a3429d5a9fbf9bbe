"""Mixes the score's buses into the master: side-chain ducking keyed by the
kick, shared hall reverb and ping-pong delay returns, a rumble/DC high-pass,
short silences before the big drops, the closing fade, loudness normalisation to the target integrated loudness
and true-peak limiting under the ceiling.
"""
import math

import numpy as np

import dsp
from dsp import SAMPLE_RATE, seconds_to_samples
from sequencer import LENGTH_SAMPLES, SECONDS_PER_STEP

TARGET_LUFS = -14.0
CEILING_DBTP = -2.0          # before encoding; MP3 adds a little overshoot
FADE_START_SECONDS = 137.5   # the final chord fades from here to silence at the end

# bus -> (ducking depth 0..1, recovery seconds)
DUCKING = {
    "bass": (0.8, 0.17),
    "pads": (0.6, 0.32),
    "arp": (0.45, 0.25),
    "lead": (0.25, 0.2),
    "stabs": (0.4, 0.2),
    "fx": (0.3, 0.3),
}
BUS_GAINS = {"kick": 0.85, "drums": 1.6, "cymbals": 1.0, "bass": 1.0, "pads": 2.4,
             "arp": 2.4, "lead": 2.6, "stabs": 2.2, "fx": 1.0}
REVERB_RETURN = 1.6
DELAY_RETURN = 3.0
REVERB_DUCKING = (0.45, 0.35)
DROP_CUTS = (56.0, 72.0, 112.0, 136.0)   # seconds; the whole mix stops just before these
DROP_GAP = 0.25                          # seconds of silence before each of them


def duck_gain(kick_times, depth, recovery, length=LENGTH_SAMPLES, attack=0.004, hold=0.015):
    """Gain curve that dips by `depth` around every kick: a raised-cosine
    dip starting `attack` seconds before the hit, held `hold` seconds, then a
    raised-cosine recovery over `recovery` seconds. Overlapping dips take
    the deeper value, so the curve stays continuous."""
    n_attack = max(2, seconds_to_samples(attack))
    n_hold = seconds_to_samples(hold)
    n_recovery = max(2, seconds_to_samples(recovery))
    shape = np.concatenate([
        0.5 - 0.5 * np.cos(np.linspace(0.0, math.pi, n_attack)),
        np.ones(n_hold),
        0.5 + 0.5 * np.cos(np.linspace(0.0, math.pi, n_recovery)),
    ])
    reduction = np.zeros(length)
    for seconds in kick_times:
        start = seconds_to_samples(seconds) - n_attack
        lo, hi = max(start, 0), min(start + shape.size, length)
        if hi > lo:
            np.maximum(reduction[lo:hi], shape[lo - start:hi - start], out=reduction[lo:hi])
    return 1.0 - depth * reduction


def effect_returns(score):
    reverb = dsp.convolve(score.reverb_send.signal,
                          dsp.reverb_impulse(3.2, 3.0, 1.4, 0.025, seed=777))
    echo_input = 0.5 * (score.delay_send.signal[0] + score.delay_send.signal[1])
    echo = dsp.ping_pong_delay(echo_input, 3 * SECONDS_PER_STEP, 0.42, 8, 4500.0, 250.0)
    return reverb, echo


def mix(score):
    """Sum of the ducked buses and effect returns, high-passed at 32 Hz,
    stopped for a moment before each drop and faded to silence at the end. Returns (2, LENGTH_SAMPLES)."""
    master = np.zeros((2, LENGTH_SAMPLES))
    curves = {}
    for name, bus in score.buses.items():
        gain = BUS_GAINS[name]
        if name in DUCKING:
            key = DUCKING[name]
            if key not in curves:
                curves[key] = duck_gain(score.kick_times, *key)
            gain = gain * curves[key]
        master += bus.signal * gain
    reverb, echo = effect_returns(score)
    master += REVERB_RETURN * reverb * duck_gain(score.kick_times, *REVERB_DUCKING)
    master += DELAY_RETURN * echo
    master = np.stack([dsp.highpass(channel, 32.0, 0.7) for channel in master])
    return master * closing_fade() * drop_gaps(DROP_CUTS, DROP_GAP)


def drop_gaps(cuts, gap, length=LENGTH_SAMPLES, fade_out=0.01, fade_in=0.003):
    """Gain that silences the `gap` seconds before each cut: a raised-cosine
    fall over `fade_out` seconds, silence up to the cut's own sample, then a
    rise over `fade_in` seconds, so the downbeat lands after a moment of
    silence and tails carried over the cut come back without a step."""
    gain = np.ones(length)
    n_out = seconds_to_samples(fade_out)
    n_in = seconds_to_samples(fade_in)
    for cut in cuts:
        end = seconds_to_samples(cut)
        start = end - seconds_to_samples(gap)
        gain[start:end] = 0.0
        gain[start:start + n_out] = 0.5 + 0.5 * np.cos(np.linspace(0.0, math.pi, n_out))
        gain[end:end + n_in] = 0.5 - 0.5 * np.cos(np.linspace(0.0, math.pi, n_in))
    return gain


def closing_fade(length=LENGTH_SAMPLES):
    """1 until FADE_START_SECONDS, then a raised-cosine fall to exactly 0 on
    the last sample."""
    start = seconds_to_samples(FADE_START_SECONDS)
    fade = np.ones(length)
    fade[start:] = 0.5 + 0.5 * np.cos(np.linspace(0.0, math.pi, length - start))
    return fade


def master(stereo, target_lufs=TARGET_LUFS, ceiling_dbtp=CEILING_DBTP, rounds=4):
    """Scales to `target_lufs` integrated loudness and limits the true peak
    to `ceiling_dbtp`; repeated because limiting lowers the loudness a
    little. Returns (signal, integrated LUFS, true peak dBTP)."""
    ceiling = 10.0 ** (ceiling_dbtp / 20.0)
    gain = 10.0 ** ((target_lufs - dsp.integrated_loudness(stereo)) / 20.0)
    for _ in range(rounds):
        limited = dsp.limit(stereo * gain, ceiling)
        loudness = dsp.integrated_loudness(limited)
        gain *= 10.0 ** ((target_lufs - loudness) / 20.0)
        if abs(loudness - target_lufs) < 0.05:
            break
    peak = float(np.max(dsp.true_peak_envelope(limited)))
    if peak > ceiling:
        limited *= ceiling / peak
        peak = ceiling
    return limited, loudness, dsp.to_db(peak)
