#!/usr/bin/env bash
# Rebuilds the show's soundtrack "data/Dovan - Lumenfall [Short Edit].mp3"
# from its score, then prints the checks of the encoded file (duration,
# peaks, DC, clicks, EBU R128 loudness per section) and draws its
# spectrogram to /tmp/lumenfall-spectrogram.png. The intermediate WAV goes
# to /tmp, never into the tree.
#
# Needs the Debian packages python3-numpy (synthesis), lame (MP3 encoder),
# ffmpeg (decoding and the ebur128 measurement) and python3-pil (the
# spectrogram picture); tools/content/packages.txt lists them. Run it with
# the system python3 (/usr/bin/python3), which sees Debian's numpy.
# Usage: tools/content/soundtrack/build.sh [output.mp3]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
mp3=${1:-"$root/data/Dovan - Lumenfall [Short Edit].mp3"}

for tool in lame ffmpeg; do
  command -v "$tool" >/dev/null || { echo "build.sh: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done

cd "$here"
/usr/bin/python3 render.py --wav /tmp/lumenfall.wav --mp3 "$mp3"
/usr/bin/python3 analyse.py "$mp3" --png /tmp/lumenfall-spectrogram.png
