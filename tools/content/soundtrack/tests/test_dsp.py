"""Tests of the soundtrack's signal blocks where they can go wrong: aliasing
of oscillators and saturation, clicks at envelope edges, the block-solved
IIR recurrence, filter gains, loudness and true-peak measurement, the
limiter's ceiling and the ducking curve."""
import math
import unittest

import soundtrack_path  # noqa: F401  (before numpy and the tool's modules)
import numpy as np

import dsp
import mixdown
from dsp import SAMPLE_RATE


def inharmonic_energy_ratio(signal, fundamental):
    """Share of the spectrum's energy lying away from the harmonics of
    `fundamental` (Hann window, +-3 bins kept around each harmonic)."""
    spectrum = np.abs(np.fft.rfft(signal * np.hanning(signal.size))) ** 2
    bin_hz = SAMPLE_RATE / signal.size
    harmonic = np.zeros(spectrum.size, dtype=bool)
    for k in range(1, int(SAMPLE_RATE / 2 / fundamental) + 1):
        centre = int(round(k * fundamental / bin_hz))
        harmonic[max(centre - 3, 0):centre + 4] = True
    return spectrum[~harmonic].sum() / spectrum.sum()


def naive_saw(frequency, count):
    return 2.0 * ((np.arange(count) * frequency / SAMPLE_RATE) % 1.0) - 1.0


def sine(frequency, seconds, amplitude=1.0, phase=0.0):
    t = np.arange(int(seconds * SAMPLE_RATE)) / SAMPLE_RATE
    return amplitude * np.sin(2.0 * math.pi * frequency * t + phase)


class OscillatorTest(unittest.TestCase):
    def test_oscillators_put_no_energy_between_harmonics(self):
        for shape in ("saw", "square", "triangle"):
            for frequency in (55.0, 440.0, 2960.0, 7001.0):
                with self.subTest(shape=shape, frequency=frequency):
                    tone = dsp.oscillator(shape, frequency, SAMPLE_RATE)
                    self.assertLess(inharmonic_energy_ratio(tone, frequency), 1e-6)

    def test_the_measure_catches_an_aliasing_saw(self):
        self.assertGreater(inharmonic_energy_ratio(naive_saw(2960.0, SAMPLE_RATE), 2960.0), 1e-3)

    def test_gliding_oscillator_stays_under_the_harmonic_limit(self):
        frequency = np.geomspace(1000.0, 6000.0, SAMPLE_RATE)
        tone = dsp.oscillator("saw", frequency)
        spectrum = np.abs(np.fft.rfft(tone * np.hanning(tone.size))) ** 2
        freqs = np.fft.rfftfreq(tone.size, 1.0 / SAMPLE_RATE)
        above = spectrum[freqs > dsp.HARMONIC_LIMIT_HZ + 200.0].sum()
        self.assertLess(above / spectrum.sum(), 1e-7)

    def test_saw_has_the_expected_level(self):
        tone = dsp.oscillator("saw", 110.0, SAMPLE_RATE)
        rms = math.sqrt(np.mean(tone ** 2))
        self.assertAlmostEqual(rms, 1.0 / math.sqrt(3.0), delta=0.02)

    def test_saturation_does_not_fold_harmonics_back(self):
        # whole cycles in the one-second window keep the measure's own leakage out
        tone = dsp.oscillator("sine", 4467.0, SAMPLE_RATE)
        self.assertLess(inharmonic_energy_ratio(dsp.saturate(tone, 4.0), 4467.0), 1e-6)
        self.assertGreater(inharmonic_energy_ratio(np.tanh(4.0 * tone), 4467.0), 1e-3)


class EnvelopeTest(unittest.TestCase):
    def test_envelopes_start_and_end_at_zero_without_jumps(self):
        cases = [  # gate, attack, decay, sustain, release
            (0.5, 0.01, 0.2, 0.7, 0.3),
            (0.002, 0.05, 0.1, 0.5, 0.01),     # released during the attack
            (0.1, 0.001, 0.05, 0.0, 0.004),
            (2.0, 0.8, 1.5, 0.85, 1.4),
        ]
        for gate, attack, decay, sustain, release in cases:
            with self.subTest(gate=gate, attack=attack):
                env = dsp.adsr(gate, attack, decay, sustain, release)
                self.assertEqual(env[0], 0.0)
                self.assertEqual(env[-1], 0.0)
                self.assertLessEqual(env.max(), 1.0)
                self.assertGreaterEqual(env.min(), 0.0)
                self.assertLess(np.abs(np.diff(env)).max(), 0.04)
                expected = dsp.seconds_to_samples(gate) + dsp.seconds_to_samples(release)
                self.assertEqual(env.size, expected)

    def test_percussive_envelope_has_its_length_and_zero_edges(self):
        env = dsp.percussive(0.3, 0.001, 0.05)
        self.assertEqual(env.size, dsp.seconds_to_samples(0.3))
        self.assertEqual((env[0], env[-1]), (0.0, 0.0))
        self.assertLess(np.abs(np.diff(env)).max(), 0.04)

    def test_fade_edges_zeroes_both_ends_of_stereo(self):
        faded = dsp.fade_edges(np.ones((2, 1000)))
        self.assertTrue(np.all(faded[:, [0, -1]] == 0.0))
        self.assertTrue(np.all(faded[:, 500] == 1.0))


class FilterTest(unittest.TestCase):
    def test_block_recurrence_matches_a_sample_loop(self):
        rng = np.random.default_rng(3)
        n = 3 * dsp.RECURRENCE_BLOCK + 17
        x = rng.standard_normal(n) + 1j * rng.standard_normal(n)
        a = rng.uniform(0.3, 0.999, n) * np.exp(1j * rng.uniform(-3.0, 3.0, n))
        expected = np.empty(n, dtype=complex)
        state = 0.0
        for i in range(n):
            state = a[i] * state + x[i]
            expected[i] = state
        np.testing.assert_allclose(dsp.linear_recurrence(x, a), expected, rtol=1e-9, atol=1e-9)

    def test_filter_gains(self):
        cases = [  # filter, test frequency, expected gain, tolerance
            (lambda x: dsp.lowpass(x, 1000.0), 30.0, 1.0, 0.01),
            (lambda x: dsp.lowpass(x, 1000.0), 1000.0, 0.707, 0.03),
            (lambda x: dsp.lowpass(x, 1000.0), 10000.0, 0.0, 0.02),
            (lambda x: dsp.lowpass4(x, 500.0), 5000.0, 0.0, 0.001),
            (lambda x: dsp.highpass(x, 1000.0), 100.0, 0.01, 0.005),
            (lambda x: dsp.highpass(x, 1000.0), 15000.0, 1.0, 0.02),
            (lambda x: dsp.bandpass(x, 2000.0, 2.0), 2000.0, 1.0, 0.01),
            (lambda x: dsp.bandpass(x, 2000.0, 2.0), 200.0, 0.05, 0.02),
        ]
        for i, (apply, frequency, gain, tolerance) in enumerate(cases):
            with self.subTest(case=i, frequency=frequency):
                out = apply(sine(frequency, 1.0))
                self.assertAlmostEqual(np.abs(out[SAMPLE_RATE // 2:]).max(), gain, delta=tolerance)

    def test_swept_resonant_filter_stays_bounded(self):
        x = np.random.default_rng(5).standard_normal(SAMPLE_RATE)
        cutoff = np.geomspace(40.0, 18000.0, SAMPLE_RATE)[::-1]
        out = dsp.lowpass(x, cutoff, 8.0)
        self.assertTrue(np.all(np.isfinite(out)))
        self.assertLess(np.abs(out).max(), 60.0)


class LoudnessTest(unittest.TestCase):
    def test_stereo_sine_at_minus_20_dbfs_reads_minus_20_lufs(self):
        tone = sine(997.0, 5.0, 0.1)
        self.assertAlmostEqual(dsp.integrated_loudness(np.stack([tone, tone])), -20.0, delta=0.1)

    def test_silence_is_gated_out(self):
        tone = sine(997.0, 5.0, 0.1)
        readings = []
        for seconds in (10, 30):
            padded = np.concatenate([tone, np.zeros(seconds * SAMPLE_RATE)])
            readings.append(dsp.integrated_loudness(np.stack([padded, padded])))
        self.assertAlmostEqual(readings[0], readings[1], delta=0.01)
        # only the three blocks straddling the end of the tone pull it down
        self.assertAlmostEqual(readings[0], -20.0, delta=0.2)

    def test_true_peak_sees_between_samples(self):
        tone = dsp.fade_edges(sine(SAMPLE_RATE / 4.0, 0.5, 1.0, math.pi / 4.0), 0.05)
        stereo = np.stack([tone, tone])
        self.assertAlmostEqual(np.abs(stereo).max(), math.sqrt(0.5), delta=0.001)
        self.assertAlmostEqual(dsp.true_peak_envelope(stereo).max(), 1.0, delta=0.02)

    def test_limiter_keeps_true_peak_under_the_ceiling(self):
        rng = np.random.default_rng(7)
        loud = dsp.fade_edges(rng.standard_normal((2, SAMPLE_RATE)) * np.linspace(0.1, 3.0, SAMPLE_RATE))
        limited = dsp.limit(loud, 0.5)
        self.assertGreater(dsp.true_peak_envelope(loud).max(), 5.0)
        # full-band noise: a 4x oversampled reading is good to about 1 %, and the
        # gain itself reshapes the wave between samples by a little more
        self.assertLessEqual(dsp.true_peak_envelope(limited).max(), 0.5 * 1.02)
        quiet = loud[:, :2000] * 0.01
        np.testing.assert_allclose(dsp.limit(quiet, 0.5), quiet)


class MixTest(unittest.TestCase):
    def test_ducking_dips_at_each_kick_and_recovers_smoothly(self):
        kicks = [0.5, 1.0, 1.05]
        gain = mixdown.duck_gain(kicks, 0.6, 0.2, length=2 * SAMPLE_RATE)
        self.assertAlmostEqual(gain[int(0.5 * SAMPLE_RATE) + 10], 0.4)
        self.assertEqual(gain[int(0.4 * SAMPLE_RATE)], 1.0)
        self.assertEqual(gain[int(1.9 * SAMPLE_RATE)], 1.0)
        self.assertGreaterEqual(gain.min(), 0.4 - 1e-12)
        self.assertLess(np.abs(np.diff(gain)).max(), 0.6 * math.pi / (2 * 0.004 * SAMPLE_RATE) * 1.1)

    def test_drop_gap_silences_the_eighth_before_a_cut_and_restores_the_downbeat(self):
        gain = mixdown.drop_gaps([1.0, 2.0], 0.25, length=3 * SAMPLE_RATE, fade_in=0.003)
        back = dsp.seconds_to_samples(0.003)
        for cut in (SAMPLE_RATE, 2 * SAMPLE_RATE):
            with self.subTest(cut=cut):
                self.assertEqual(gain[cut - SAMPLE_RATE // 4 - 1], 1.0)
                self.assertTrue(np.all(gain[cut - 10000:cut + 1] == 0.0))
                self.assertEqual(gain[cut + back - 1], 1.0)
                self.assertEqual(gain[cut + back + 100], 1.0)
        self.assertLess(np.abs(np.diff(gain)).max(), 0.015)

    def test_closing_fade_ends_in_silence(self):
        fade = mixdown.closing_fade(length=140 * SAMPLE_RATE)
        self.assertEqual(fade[0], 1.0)
        self.assertEqual(fade[-1], 0.0)
        self.assertLess(np.abs(np.diff(fade)).max(), 1e-4)


if __name__ == "__main__":
    unittest.main()
