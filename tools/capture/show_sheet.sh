#!/usr/bin/env bash
# Renders one frame every STEP seconds of show time from FROM to TO (TO
# included) with prolusa-capture, each by a jump as `--at` does, and tiles
# them with their times into one contact sheet: the quickest way to look at
# a span of the show as a whole, or to compare it before and after a change.
# Usage: tools/capture/show_sheet.sh FROM TO STEP OUT.png [capture options...]
# Run it from the folder that holds data/; CAPTURE names the capture tool
# (default build/dev/tools/capture/prolusa-capture), SIZE the frame size
# (default 1280x720). Needs python3-pil and, without a display, xvfb-run.
set -euo pipefail
if [ $# -lt 4 ]; then
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
from=$1 to=$2 step=$3 out=$4
shift 4
capture=${CAPTURE:-build/dev/tools/capture/prolusa-capture}
size=${SIZE:-1280x720}
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
run=()
[ -z "${DISPLAY:-}" ] && run=(xvfb-run -a -s "-screen 0 1920x1080x24")
for t in $(seq "$from" "$step" "$to"); do
    "${run[@]}" "$capture" --quiet --size "$size" --at "$t" --out "$frames/$(printf '%07.2f' "$t").png" "$@"
done
/usr/bin/python3 - "$frames" "$out" <<'PY'
import os, sys
from PIL import Image, ImageDraw
folder, out = sys.argv[1], sys.argv[2]
names = sorted(n for n in os.listdir(folder) if n.endswith(".png"))
columns, thumb = 6, (320, 180)
rows = (len(names) + columns - 1) // columns
sheet = Image.new("RGB", (columns * thumb[0], rows * (thumb[1] + 20)), (16, 16, 16))
draw = ImageDraw.Draw(sheet)
for i, name in enumerate(names):
    x, y = (i % columns) * thumb[0], (i // columns) * (thumb[1] + 20)
    sheet.paste(Image.open(os.path.join(folder, name)).convert("RGB").resize(thumb, Image.LANCZOS), (x, y))
    draw.text((x + 4, y + thumb[1] + 4), "%g s" % float(name[:-4]), fill=(220, 220, 220))
sheet.save(out)
PY
