#!/usr/bin/env bash
# Installs what is missing, builds, and starts the demo from the repository
# root (the program reads data/ relative to the working directory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release -DPROLUSA_TESTS=OFF
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start the demo from a desktop session, or use xvfb-run" >&2
  exit 1
fi
cd "$root"
exec "$root/build/release/prolusa"
