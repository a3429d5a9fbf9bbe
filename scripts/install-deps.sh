#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need, and
# only those that are missing. Needs root, or sudo for a normal user.
# With --packaging it also installs what scripts/package.sh needs beyond
# that: lintian, which checks the Debian package.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libglew-dev libgl-dev libmpg123-dev libdevil-dev libglm-dev libpng-dev
  libboost-filesystem-dev libassimp-dev libgtk-3-dev libglib2.0-dev-bin
  libgtest-dev libgmock-dev libbenchmark-dev libimgui-dev libstb-dev
  xvfb xauth mesa-utils libgl1-mesa-dri
  ffmpeg
  python3-numpy python3-pil
  dpkg-dev desktop-file-utils
)
[[ "${1:-}" == "--packaging" ]] && packages+=(lintian)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
