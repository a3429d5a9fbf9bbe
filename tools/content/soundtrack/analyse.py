#!/usr/bin/python3
"""Checks a rendered soundtrack without listening to it: decodes the file
with ffmpeg, prints duration, sample peak, DC offset, the largest
sample-to-sample step inside quiet passages (clicks), ffmpeg's EBU R128
integrated loudness and true peak, and per section the momentary loudness
and the stereo width (side to mid level); draws a spectrogram PNG (log
frequency, tilted +3 dB per octave, section cuts marked in red).

Usage: /usr/bin/python3 analyse.py FILE [--png PATH]
Needs: ffmpeg, python3-numpy, python3-pil.
"""
import argparse
import re
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw

from arrangement import SECTIONS
from dsp import SAMPLE_RATE
from sequencer import SECONDS_PER_BAR

QUIET_DBFS = -40.0       # 50 ms windows below this RMS count as quiet


def decode(path):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-ac", "2",
                          "-ar", str(SAMPLE_RATE), "-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype="<f4").reshape(-1, 2).T.astype(float)


def ebur128(path):
    """(integrated LUFS, true peak dBTP, [(seconds, momentary LUFS)])."""
    log = subprocess.run(["ffmpeg", "-nostats", "-i", path, "-filter_complex",
                          "ebur128=peak=true:framelog=info", "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    frames = [(float(t), float(m)) for t, m in
              re.findall(r"t:\s*([\d.]+)\s+TARGET:\S+\s+LUFS\s+M:\s*(-?[\d.]+)", log)]
    integrated = float(re.findall(r"I:\s*(-?[\d.]+) LUFS", log)[-1])
    peak = float(re.findall(r"Peak:\s*(-?[\d.inf]+) dBFS", log)[-1])
    return integrated, peak, frames


def quiet_click_step(signal):
    """Largest |x[n] - x[n-1]| inside 50 ms windows whose RMS is under QUIET_DBFS."""
    window = int(0.05 * SAMPLE_RATE)
    usable = signal.shape[1] // window * window
    blocks = signal[:, :usable].reshape(2, -1, window)
    rms = np.sqrt(np.mean(blocks ** 2, axis=(0, 2)))
    quiet = rms < 10.0 ** (QUIET_DBFS / 20.0)
    if not np.any(quiet):
        return 0.0, 0
    steps = np.abs(np.diff(blocks, axis=2)).max(axis=(0, 2))
    return float(steps[quiet].max()), int(np.count_nonzero(quiet))


def section_loudness(frames, signal):
    """Per section: name, start and end (s), energy mean and maximum of the
    momentary loudness (LUFS), and the side-to-mid level (dB, stereo width)."""
    rows = []
    times = np.array([t for t, _ in frames])
    values = np.array([m for _, m in frames])
    for name, first, end in SECTIONS:
        # momentary values describe the 400 ms before t
        inside = (times > first * SECONDS_PER_BAR + 0.4) & (times <= end * SECONDS_PER_BAR)
        m = values[inside & (values > -70.0)]
        mean = 10.0 * np.log10(np.mean(10.0 ** (m / 10.0))) if m.size else -70.0
        part = signal[:, int(first * SECONDS_PER_BAR * SAMPLE_RATE):int(end * SECONDS_PER_BAR * SAMPLE_RATE)]
        mid = np.sum((part[0] + part[1]) ** 2)
        side = np.sum((part[0] - part[1]) ** 2)
        rows.append((name, first * SECONDS_PER_BAR, end * SECONDS_PER_BAR, mean,
                     float(m.max()) if m.size else -70.0, 10.0 * np.log10(side / mid)))
    return rows


def spectrogram_png(signal, path, pixels_per_second=10, height=360):
    mono = signal.mean(axis=0)
    hop = SAMPLE_RATE // pixels_per_second
    size = 4096
    count = (mono.size - size) // hop + 1
    index = np.arange(size)[None, :] + hop * np.arange(count)[:, None]
    spectrum = np.abs(np.fft.rfft(mono[index] * np.hanning(size), axis=1))
    freqs = np.fft.rfftfreq(size, 1.0 / SAMPLE_RATE)
    rows = np.geomspace(30.0, 20000.0, height)[::-1]
    bins = np.clip(np.searchsorted(freqs, rows), 1, freqs.size - 1)
    # +3 dB per octave around 1 kHz, so a pink balance looks level
    db = 20.0 * np.log10(spectrum[:, bins].T + 1e-9) + 10.0 * np.log10(rows / 1000.0)[:, None]
    level = np.clip((db - np.percentile(db, 99.5) + 70.0) / 75.0, 0.0, 1.0)
    rgb = np.stack([np.clip(3 * level - 1.2, 0, 1), np.clip(2 * level - 0.6, 0, 1) ** 1.5,
                    np.clip(1.5 * level, 0, 1) * (1 - level) + level ** 3], axis=-1)
    image = Image.fromarray((rgb * 255).astype(np.uint8), "RGB")
    draw = ImageDraw.Draw(image)
    for _, first, _ in SECTIONS[1:]:
        x = int(first * SECONDS_PER_BAR * pixels_per_second)
        draw.line([(x, 0), (x, 12)], fill=(255, 40, 40), width=2)
    for hz in (100, 1000, 10000):
        y = int(np.searchsorted(-rows, -hz))
        draw.text((2, y - 6), "%g Hz" % hz, fill=(255, 255, 255))
    image.save(path)


def main():
    parser = argparse.ArgumentParser(description="Checks a rendered soundtrack.")
    parser.add_argument("file")
    parser.add_argument("--png", default="/tmp/lumenfall-spectrogram.png")
    args = parser.parse_args()
    signal = decode(args.file)
    integrated, true_peak, frames = ebur128(args.file)
    step, quiet_windows = quiet_click_step(signal)
    print("duration        %.4f s (%d samples)" % (signal.shape[1] / SAMPLE_RATE, signal.shape[1]))
    print("sample peak     %.2f dBFS" % (20 * np.log10(np.abs(signal).max())))
    print("DC offset       L %.2e  R %.2e" % tuple(signal.mean(axis=1)))
    print("first sample    %.2e" % np.abs(signal[:, 0]).max())
    print("quiet max step  %.5f over %d quiet 50 ms windows" % (step, quiet_windows))
    print("integrated      %.1f LUFS" % integrated)
    print("true peak       %.1f dBTP" % true_peak)
    print("section          from    to   mean M   max M  (LUFS)   side/mid (dB)")
    for name, start, end, mean, top, width in section_loudness(frames, signal):
        print("%-12s  %5.0f  %5.0f   %6.1f  %6.1f          %6.1f" % (name, start, end, mean, top, width))
    spectrogram_png(signal, args.png)
    print("spectrogram     " + args.png)
    return 0


if __name__ == "__main__":
    sys.exit(main())
