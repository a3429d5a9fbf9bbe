"""Signal building blocks of the soundtrack renderer: band-limited wavetable
oscillators, click-free envelopes, time-varying IIR filters evaluated without
a per-sample Python loop, FFT convolution reverb and delay, oversampled
saturation, BS.1770 loudness, true peak and a look-ahead peak limiter.

All signals are float64 numpy arrays at SAMPLE_RATE; stereo signals have the
shape (2, samples). Times are seconds, frequencies Hz, gains linear unless a
name says dB.
"""
import functools
import math

import numpy as np

SAMPLE_RATE = 44100
TABLE_SIZE = 4096            # samples per wavetable cycle
HARMONIC_LIMIT_HZ = 0.45 * SAMPLE_RATE   # highest partial an oscillator emits
RECURRENCE_BLOCK = 128       # samples solved at once by linear_recurrence


def seconds_to_samples(seconds):
    return int(round(seconds * SAMPLE_RATE))


# ---------------------------------------------------------------- oscillators

@functools.lru_cache(maxsize=None)
def wavetable(shape, harmonics):
    """One cycle of `shape` ("saw", "square", "triangle", "sine") built from
    its first `harmonics` partials, with one guard sample appended so linear
    interpolation never wraps. The top quarter of the partials is tapered to
    soften the Gibbs ripple."""
    harmonics = max(1, min(harmonics, TABLE_SIZE // 2 - 1))
    k = np.arange(1, harmonics + 1)
    if shape == "saw":
        amp = 2.0 / (math.pi * k)
    elif shape == "square":
        amp = np.where(k % 2 == 1, 4.0 / (math.pi * k), 0.0)
    elif shape == "triangle":
        sign = np.where((k // 2) % 2 == 0, 1.0, -1.0)
        amp = np.where(k % 2 == 1, sign * 8.0 / (math.pi * k) ** 2, 0.0)
    elif shape == "sine":
        amp = np.where(k == 1, 1.0, 0.0)
    else:
        raise ValueError("wavetable: unknown shape " + shape)
    taper_start = 0.75 * harmonics
    over = np.clip((k - taper_start) / max(1.0, harmonics - taper_start), 0.0, 1.0)
    amp = amp * (0.5 + 0.5 * np.cos(math.pi * over))
    spectrum = np.zeros(TABLE_SIZE // 2 + 1, dtype=complex)
    spectrum[1:harmonics + 1] = -0.5j * TABLE_SIZE * amp
    table = np.fft.irfft(spectrum, TABLE_SIZE)
    return np.append(table, table[0])


def harmonics_below_limit(max_frequency):
    return max(1, int(HARMONIC_LIMIT_HZ // max(max_frequency, 1e-6)))


def oscillator(shape, frequency, count=None, phase=0.0):
    """Band-limited oscillator. `frequency` is a scalar (then `count` samples
    are made) or a per-sample array in Hz; `phase` is the start phase in
    cycles. The table holds only partials below HARMONIC_LIMIT_HZ for the
    highest frequency reached, so nothing folds back over Nyquist."""
    freq = np.broadcast_to(np.asarray(frequency, dtype=float),
                           (count,) if count is not None else np.shape(frequency))
    table = wavetable(shape, harmonics_below_limit(float(np.max(freq))))
    increment = freq / SAMPLE_RATE
    cycles = phase + np.cumsum(increment) - increment[0]
    position = (cycles % 1.0) * TABLE_SIZE
    index = position.astype(np.int64)
    frac = position - index
    return table[index] + frac * (table[index + 1] - table[index])


def noise(count, seed):
    return np.random.default_rng(seed).standard_normal(count)


def midi_to_hz(note):
    return 440.0 * 2.0 ** ((np.asarray(note, dtype=float) - 69.0) / 12.0)


# ---------------------------------------------------------------- envelopes

def fade_edges(signal, seconds=0.002):
    """Raised-cosine fade-in and fade-out at both ends of the last axis so a
    segment starts and ends at exactly zero."""
    n = signal.shape[-1]
    m = min(max(2, seconds_to_samples(seconds)), n // 2)
    ramp = 0.5 - 0.5 * np.cos(np.linspace(0.0, math.pi, m))
    out = np.array(signal, dtype=float, copy=True)
    out[..., :m] *= ramp
    out[..., n - m:] *= ramp[::-1]
    return out


def adsr(gate, attack, decay, sustain, release):
    """Envelope of a note held for `gate` seconds and released over `release`
    seconds: raised-cosine attack from 0 to 1, exponential decay towards
    `sustain` (time constant `decay`), exponential release from wherever the
    gate ended. Its first and last samples are exactly zero."""
    attack = max(attack, 0.001)
    n_gate = max(1, seconds_to_samples(gate))
    n_release = max(2, seconds_to_samples(release))
    t = np.arange(n_gate) / SAMPLE_RATE
    level = _attack_decay(t, attack, decay, sustain)
    end_level = float(_attack_decay(np.array([gate]), attack, decay, sustain)[0])
    tr = np.arange(1, n_release + 1) / SAMPLE_RATE
    tail = end_level * np.exp(-6.9 * tr / release)
    return fade_edges(np.concatenate([level, tail]), 0.003)


def _attack_decay(t, attack, decay, sustain):
    rising = 0.5 - 0.5 * np.cos(math.pi * np.clip(t / attack, 0.0, 1.0))
    after = np.maximum(t - attack, 0.0)
    falling = sustain + (1.0 - sustain) * np.exp(-after / max(decay, 1e-4))
    return np.where(t < attack, rising, falling)


def percussive(length, attack, decay):
    """One-shot envelope of exactly `length` seconds: `attack` seconds up,
    exponential fall with time constant `decay`, zero at both ends."""
    t = np.arange(max(4, seconds_to_samples(length))) / SAMPLE_RATE
    return fade_edges(_attack_decay(t, max(attack, 0.0002), decay, 0.0), 0.002)


# ---------------------------------------------------------------- filters

def linear_recurrence(x, a):
    """Solves y[n] = a[n] * y[n-1] + x[n] (y[-1] = 0) for real or complex
    arrays. Blocks of RECURRENCE_BLOCK samples are solved in closed form with
    cumulative products; only the carry between blocks is a Python loop.
    |a| is kept at or above 0.05 so the products stay in range."""
    x = np.asarray(x)
    n = x.shape[0]
    dtype = np.result_type(x, np.asarray(a), np.float64)
    a = np.broadcast_to(np.asarray(a, dtype=dtype), (n,))
    magnitude = np.abs(a)
    a = np.where(magnitude < 0.05, a * (0.05 / np.maximum(magnitude, 1e-30)), a)
    a = np.where(magnitude == 0, 0.05, a)
    blocks = -(-n // RECURRENCE_BLOCK)
    padded = blocks * RECURRENCE_BLOCK
    xb = np.zeros(padded, dtype=dtype)
    xb[:n] = x
    ab = np.ones(padded, dtype=dtype)
    ab[:n] = a
    xb = xb.reshape(blocks, RECURRENCE_BLOCK)
    ab = ab.reshape(blocks, RECURRENCE_BLOCK)
    products = np.cumprod(ab, axis=1)
    local = products * np.cumsum(xb / products, axis=1)
    ends = local[:, -1].tolist()
    gains = products[:, -1].tolist()
    carry = [0.0] * blocks
    running = 0.0
    for i in range(blocks):
        carry[i] = running
        running = ends[i] + gains[i] * running
    y = local + products * np.asarray(carry, dtype=dtype)[:, None]
    return y.reshape(-1)[:n]


def _resonant_poles(cutoff, q):
    w = 2.0 * math.pi * np.clip(np.asarray(cutoff, dtype=float), 10.0,
                                0.45 * SAMPLE_RATE) / SAMPLE_RATE
    q = max(q, 0.55)
    damping = 1.0 / (2.0 * q)
    return np.exp(w * complex(-damping, 0.0) + 1j * w * math.sqrt(1.0 - damping * damping))


def _two_pole(x, poles):
    """x filtered by 1 / ((1 - p z^-1)(1 - conj(p) z^-1)), evaluated as the
    real part of one complex one-pole section (partial fractions)."""
    residue = poles / (poles - np.conj(poles))
    state = linear_recurrence(np.asarray(x, dtype=complex), poles)
    return 2.0 * np.real(residue * state)


def lowpass(x, cutoff, q=0.707):
    """Resonant two-pole low-pass with unit gain at DC; `cutoff` may vary per
    sample (Hz), `q` above 0.55."""
    poles = _resonant_poles(cutoff, q)
    return np.abs(1.0 - poles) ** 2 * _two_pole(x, poles)


def lowpass4(x, cutoff, q=0.707):
    """Four-pole (24 dB/octave) low-pass: a resonant section after a plain one."""
    return lowpass(lowpass(x, cutoff, 0.56), cutoff, q)


def highpass(x, cutoff, q=0.707):
    """Two-pole high-pass with unit gain at Nyquist."""
    poles = _resonant_poles(cutoff, q)
    x = np.asarray(x, dtype=float)
    second_difference = x - 2.0 * np.concatenate([[0.0], x[:-1]]) \
        + np.concatenate([[0.0, 0.0], x[:-2]])
    return np.abs(1.0 + poles) ** 2 / 4.0 * _two_pole(second_difference, poles)


def bandpass(x, centre, q=2.0):
    """Two-pole band-pass with unit gain at `centre` (Hz)."""
    poles = _resonant_poles(centre, q)
    x = np.asarray(x, dtype=float)
    difference = x - np.concatenate([[0.0, 0.0], x[:-2]])
    w = 2.0 * math.pi * np.clip(centre, 10.0, 0.45 * SAMPLE_RATE) / SAMPLE_RATE
    z = np.exp(-1j * w)
    gain = np.abs((1.0 - poles * z) * (1.0 - np.conj(poles) * z)) / np.abs(1.0 - z * z)
    return gain * _two_pole(difference, poles)


def onepole_lowpass(x, cutoff):
    a = np.exp(-2.0 * math.pi * np.asarray(cutoff, dtype=float) / SAMPLE_RATE)
    return linear_recurrence((1.0 - a) * np.asarray(x, dtype=float), a)


# ---------------------------------------------------------------- stereo, drive

def pan(mono, position):
    """Constant-power pan: position -1 (left) .. +1 (right)."""
    angle = (np.asarray(position, dtype=float) + 1.0) * math.pi / 4.0
    return np.stack([mono * np.cos(angle), mono * np.sin(angle)])


def resample_fft(x, factor_up, factor_down=1):
    n = x.shape[-1]
    spectrum = np.fft.rfft(x)
    m = n * factor_up // factor_down
    out = np.zeros(x.shape[:-1] + (m // 2 + 1,), dtype=complex)
    keep = min(spectrum.shape[-1], out.shape[-1])
    out[..., :keep] = spectrum[..., :keep]
    return np.fft.irfft(out, m) * (m / n)


def saturate(x, drive, oversample=4):
    """tanh saturation run at `oversample` times the rate so the new
    harmonics above Nyquist are removed before coming back down. `x` should
    start and end near zero (the resampling is circular); it is zero-padded
    to a power of two for speed."""
    pad = 256
    padded = np.zeros(fft_size(len(x) + 2 * pad))
    padded[pad:pad + len(x)] = x
    up = resample_fft(padded, oversample)
    shaped = np.tanh(drive * up) / math.tanh(drive)
    down = resample_fft(shaped, 1, oversample)
    return down[pad:pad + len(x)]


# ---------------------------------------------------------------- FFT effects

def fft_size(n):
    return 1 << int(math.ceil(math.log2(max(n, 2))))


def convolve(x, ir):
    """Linear convolution of signal x (..., n) with impulse response ir
    (..., m), truncated to n samples."""
    n = x.shape[-1]
    size = fft_size(n + ir.shape[-1])
    y = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(ir, size), size)
    return y[..., :n]


def reverb_impulse(length, rt60_low, rt60_high, predelay, seed):
    """Stereo impulse response of a diffuse hall: noise shaped frame by frame
    so every frequency decays with its own RT60 (long below 500 Hz, shorter
    towards 10 kHz), little energy below 120 Hz, a soft 30 ms onset and a
    pre-delay. Normalised to unit energy per channel."""
    hop, window = 256, 1024
    frames = int(length * SAMPLE_RATE / hop)
    freqs = np.fft.rfftfreq(window, 1.0 / SAMPLE_RATE)
    blend = np.clip(np.log2(np.maximum(freqs, 500.0) / 500.0) / math.log2(20.0), 0.0, 1.0)
    rt60 = rt60_low + (rt60_high - rt60_low) * blend
    times = np.arange(frames)[:, None] * hop / SAMPLE_RATE
    magnitude = np.exp(-6.9 * times / rt60[None, :]) / (1.0 + (120.0 / np.maximum(freqs, 1.0)) ** 4)
    rng = np.random.default_rng(seed)
    channels = []
    for _ in range(2):
        phase = np.exp(2j * math.pi * rng.random(magnitude.shape))
        grains = np.fft.irfft(magnitude * phase, window, axis=1) * np.hanning(window)
        ir = np.zeros(frames * hop + window)
        for i in range(frames):
            ir[i * hop:i * hop + window] += grains[i]
        onset = np.clip(np.arange(ir.size) / (0.03 * SAMPLE_RATE), 0.0, 1.0)
        ir = fade_edges(ir * onset, 0.05)
        ir = np.concatenate([np.zeros(seconds_to_samples(predelay)), ir])
        channels.append(ir / math.sqrt(np.sum(ir * ir)))
    return np.stack(channels)


def ping_pong_delay(mono, delay, feedback, repeats, lowpass_hz, highpass_hz):
    """Stereo echo of `mono`: repeat k sounds k * `delay` seconds later,
    alternately left and right, each repeat `feedback` quieter and filtered
    once more by a gentle band-pass. Returns shape (2, len(mono))."""
    n = mono.shape[-1]
    span = seconds_to_samples(delay * repeats)
    size = fft_size(n + span)
    spectrum = np.fft.rfft(mono, size)
    f = np.fft.rfftfreq(size, 1.0 / SAMPLE_RATE)
    band = 1.0 / np.sqrt(1.0 + (f / lowpass_hz) ** 2) / np.sqrt(1.0 + (highpass_hz / np.maximum(f, 1.0)) ** 2)
    step = band * np.exp(-2j * math.pi * f * delay)
    tap = step.copy()
    sums = [np.zeros_like(spectrum), np.zeros_like(spectrum)]
    for k in range(repeats):
        sums[k % 2] += tap
        tap = tap * step * feedback
    return np.stack([np.fft.irfft(spectrum * s, size)[:n] for s in sums])


# ---------------------------------------------------------------- loudness

def _biquad_response(b, a, freqs):
    z = np.exp(-2j * math.pi * freqs / SAMPLE_RATE)
    return (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)


def k_weighting_response(freqs):
    """Frequency response of the BS.1770 K-weighting (shelf then high-pass),
    with coefficients derived for SAMPLE_RATE."""
    k = math.tan(math.pi * 1681.974450955533 / SAMPLE_RATE)
    q = 0.7071752369554196
    vh = 10.0 ** (3.999843853973347 / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    shelf_b = [(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    shelf_a = [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]
    k = math.tan(math.pi * 38.13547087602444 / SAMPLE_RATE)
    q = 0.5003270373238773
    a0 = 1.0 + k / q + k * k
    high_b = [1.0, -2.0, 1.0]
    high_a = [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]
    return _biquad_response(shelf_b, shelf_a, freqs) * _biquad_response(high_b, high_a, freqs)


def momentary_power(stereo, window=0.4, step=0.1):
    """Mean-square of the K-weighted channels summed, over `window`-second
    blocks every `step` seconds (BS.1770 gating blocks)."""
    n = stereo.shape[-1]
    size = fft_size(n)
    freqs = np.fft.rfftfreq(size, 1.0 / SAMPLE_RATE)
    weighted = np.fft.irfft(np.fft.rfft(stereo, size) * k_weighting_response(freqs), size)[..., :n]
    energy = np.concatenate([[0.0], np.cumsum(np.sum(weighted * weighted, axis=0))])
    w = seconds_to_samples(window)
    starts = np.arange(0, n - w + 1, seconds_to_samples(step))
    return (energy[starts + w] - energy[starts]) / w


def power_to_lufs(power):
    return -0.691 + 10.0 * np.log10(np.maximum(power, 1e-20))


def integrated_loudness(stereo):
    """BS.1770-4 integrated loudness in LUFS (absolute gate -70 LUFS,
    relative gate -10 LU)."""
    power = momentary_power(stereo)
    power = power[power_to_lufs(power) > -70.0]
    if power.size == 0:
        return -70.0
    relative = power_to_lufs(np.mean(power)) - 10.0
    gated = power[power_to_lufs(power) > relative]
    return float(power_to_lufs(np.mean(gated)))


def true_peak_envelope(stereo, oversample=4, chunk=1 << 16, margin=1024):
    """Per-sample maximum of |signal| over both channels, measured on a
    `oversample` times band-limited upsampled copy (inter-sample peaks).
    Works in overlapping chunks of `chunk` samples whose `margin` edges,
    where circular resampling rings, are thrown away."""
    stereo = np.atleast_2d(stereo)
    n = stereo.shape[-1]
    step = chunk - 2 * margin
    padded = np.zeros((stereo.shape[0], margin + n + chunk))
    padded[:, margin:margin + n] = stereo
    envelope = np.empty(n)
    for start in range(0, n, step):
        up = resample_fft(padded[:, start:start + chunk], oversample)
        core = np.abs(up[:, margin * oversample:(margin + step) * oversample])
        peaks = core.reshape(stereo.shape[0], step, oversample).max(axis=(0, 2))
        count = min(step, n - start)
        envelope[start:start + count] = peaks[:count]
    return envelope


def to_db(gain):
    return 20.0 * math.log10(max(gain, 1e-12))


def limit(stereo, ceiling, lookahead=0.004, release=0.12, block=16):
    """Look-ahead peak limiter. The gain never exceeds what keeps the true
    peak under `ceiling` (linear); it falls smoothly over about twice
    `lookahead` seconds before a peak and recovers with time constant
    `release` seconds."""
    n = stereo.shape[-1]
    need = np.minimum(1.0, ceiling / np.maximum(true_peak_envelope(stereo), 1e-12))
    blocks = -(-n // block)
    padded = np.ones(blocks * block)
    padded[:n] = need
    block_need = padded.reshape(blocks, block).min(axis=1)
    radius = max(1, int(math.ceil(lookahead * SAMPLE_RATE / block)))
    held = _sliding_min(block_need, radius + 1)
    recover = 1.0 - math.exp(-block / (release * SAMPLE_RATE))
    gains = held.tolist()
    level = 1.0
    for i, target in enumerate(gains):
        level = target if target < level else level + (target - level) * recover
        gains[i] = level
    smooth = _moving_average(np.asarray(gains), radius)
    centres = (np.arange(blocks) + 0.5) * block
    gain = np.interp(np.arange(n), centres, smooth)
    return stereo * gain


def _sliding_min(values, radius):
    out = values.copy()
    padded = np.concatenate([np.ones(radius), values, np.ones(radius)])
    for shift in range(2 * radius + 1):
        np.minimum(out, padded[shift:shift + values.size], out=out)
    return out


def _moving_average(values, radius):
    padded = np.concatenate([np.full(radius, values[0]), values, np.full(radius, values[-1])])
    sums = np.concatenate([[0.0], np.cumsum(padded)])
    width = 2 * radius + 1
    return (sums[width:] - sums[:-width]) / width
