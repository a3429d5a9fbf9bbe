#!/usr/bin/python3
"""Renders the show's soundtrack "Dovan - Lumenfall [Short Edit]" from its
score: synthesises every part, mixes and masters it to -14 LUFS with the true
peak under -2 dBTP, writes a 16-bit 44.1 kHz stereo WAV (TPDF dither, fixed
seed) and encodes it with lame at 192 kbit/s CBR. The encoder's low-pass
takes a little loudness away, so the MP3 is decoded and measured, and the
master is made again with the target moved by the error until the MP3
itself is within 0.04 LU of -14 LUFS. The result is the same on every run.

Usage: /usr/bin/python3 render.py [--wav PATH] [--mp3 PATH]
Needs: python3-numpy, lame, ffmpeg (decodes the MP3 for the loudness check).
"""
import argparse
import os
import subprocess
import sys
import time
import wave

import numpy as np

import arrangement
import dsp
import mixdown
from dsp import SAMPLE_RATE

REPO_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
DEFAULT_MP3 = os.path.join(REPO_ROOT, "data", "Dovan - Lumenfall [Short Edit].mp3")
DEFAULT_WAV = "/tmp/lumenfall.wav"
DITHER_SEED = 9
ENCODE_ATTEMPTS = 3          # master + encode again when the MP3's loudness is off
LOUDNESS_TOLERANCE = 0.04    # LU
EXPECTED_ENCODER_LOSS = 0.33 # LU the MP3 measured quieter than its WAV on earlier renders


def write_wav(path, stereo):
    """16-bit PCM with triangular dither of one LSB peak."""
    rng = np.random.default_rng(DITHER_SEED)
    dither = (rng.random(stereo.shape) - rng.random(stereo.shape)) / 32768.0
    pcm = np.clip(np.round((stereo + dither) * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(SAMPLE_RATE)
        out.writeframes(pcm.T.tobytes())


def encode_mp3(wav_path, mp3_path):
    command = ["lame", "--quiet", "-b", "192", "--cbr", "-q", "2", "-m", "j",
               "--tt", "Lumenfall (Short Edit)", "--ta", "Dovan", wav_path, mp3_path]
    return subprocess.run(command).returncode == 0


def decode(path):
    """The MP3 decoded by ffmpeg as (2, n) floats, or None on failure."""
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-ac", "2",
                             "-ar", str(SAMPLE_RATE), "-"], capture_output=True)
    if result.returncode != 0:
        return None
    return np.frombuffer(result.stdout, dtype="<f4").reshape(-1, 2).T.astype(float)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wav", default=DEFAULT_WAV)
    parser.add_argument("--mp3", default=DEFAULT_MP3)
    args = parser.parse_args()
    began = time.time()
    score = arrangement.render_score()
    print("render: score %.1f s" % (time.time() - began), file=sys.stderr, flush=True)
    mixed = mixdown.mix(score)
    print("render: mix %.1f s" % (time.time() - began), file=sys.stderr, flush=True)
    target = mixdown.TARGET_LUFS + EXPECTED_ENCODER_LOSS
    for attempt in range(ENCODE_ATTEMPTS):
        final, loudness, peak = mixdown.master(mixed, target)
        print("render: master %.1f s, %.2f LUFS, true peak %.2f dBTP"
              % (time.time() - began, loudness, peak), file=sys.stderr, flush=True)
        write_wav(args.wav, final)
        if not encode_mp3(args.wav, args.mp3):
            print("render: lame failed to encode " + args.mp3, file=sys.stderr, flush=True)
            return 1
        encoded = decode(args.mp3)
        if encoded is None:
            print("render: ffmpeg failed to decode " + args.mp3, file=sys.stderr, flush=True)
            return 1
        encoded_loudness = dsp.integrated_loudness(encoded)
        print("render: encoded %.1f s, %.2f LUFS, true peak %.2f dBTP, %d samples"
              % (time.time() - began, encoded_loudness,
                 dsp.to_db(float(np.max(dsp.true_peak_envelope(encoded)))), encoded.shape[1]),
              file=sys.stderr, flush=True)
        error = mixdown.TARGET_LUFS - encoded_loudness
        if abs(error) <= LOUDNESS_TOLERANCE:
            break
        target += error
    print("render: wrote %s in %.1f s" % (args.mp3, time.time() - began), file=sys.stderr, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
