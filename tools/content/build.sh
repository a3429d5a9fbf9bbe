#!/usr/bin/env bash
# Rebuilds the show's pictures and sync tracks from their sources in one
# command, then runs the content tools' tests:
#   tools/content/tracks/compile_tracks.py   sync.tracks -> data/tracks/sync_<name>.track
#   tools/content/dialog/make_pictures.py    app/dialog/banner.png, icon.png
#   tools/content/pictures/cards.py          data/textures/loading.jpg, credits.png,
#                                            outro.png, particle.png
#   tools/content/pictures/materials.py      data/textures/<material>.jpg, <material>_NRM.jpg
#   tools/content/pictures/skybox.py         data/textures/HornstullsStrand/{pos,neg}{x,y,z}.jpg
#   tools/content/pictures/contact_sheet.py  docs/contact-sheet.png (from the files above)
# With --soundtrack it also renders the soundtrack (tools/content/soundtrack/
# build.sh, a few minutes); the FBX meshes have their own command,
# tools/content/fbx/build.sh (headless Blender).
#
# Needs the Debian packages listed in tools/content/packages.txt:
# python3-numpy, python3-pil, fonts-dejavu-core and fonts-dejavu-extra (and
# lame, ffmpeg for the soundtrack). The scripts run with /usr/bin/python3,
# which sees Debian's numpy and PIL. Every output is deterministic: a rebuild
# from unchanged sources leaves git status clean.
#
# Usage: tools/content/build.sh [--soundtrack]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3

step() {
  echo "build.sh: $*" >&2
  "$@" || { echo "build.sh: $* failed" >&2; exit 1; }
}

"$python" -c "import numpy, PIL" 2>/dev/null \
  || { echo "build.sh: python3-numpy or python3-pil is missing (apt-get install python3-numpy python3-pil)" >&2; exit 1; }
[[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf ]] \
  || { echo "build.sh: DejaVu fonts are missing (apt-get install fonts-dejavu-core fonts-dejavu-extra)" >&2; exit 1; }

step "$python" "$here/tracks/compile_tracks.py"
step "$python" "$here/dialog/make_pictures.py"
cd "$here/pictures"
step "$python" cards.py
step "$python" materials.py
step "$python" skybox.py
step "$python" contact_sheet.py
[[ "${1:-}" == "--soundtrack" ]] && step "$here/soundtrack/build.sh"

for tests in tracks pictures soundtrack; do
  step "$python" -m unittest discover -s "$here/$tests/tests" -t "$here/$tests/tests"
done
