#!/usr/bin/env bash
# Rebuilds every FBX file of the project: runs each authoring script under
# tools/content/fbx/scenes/ in a headless Blender (Debian's package, which is
# installed first when missing). The scripts share fbxkit.py (exporter
# settings, light properties, animation and hierarchy rules), the scripts
# that key a camera frame by frame also camerawork.py (lens, keying, curves,
# motion and framing checks); they write their files into data/meshes/ and
# tests/fixtures/fbx/. CI does not run this: the generated files are
# committed.
#
# Usage: tools/content/fbx/build.sh [script.py ...]   (default: every script)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

if ! command -v blender >/dev/null; then
  echo "build.sh: installing blender" >&2
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends blender >/dev/null
fi

scripts=("$@")
[[ ${#scripts[@]} -eq 0 ]] && scripts=("$here"/scenes/*.py)

for script in "${scripts[@]}"; do
  echo "build.sh: $(basename "$script")" >&2
  # One thread (-t 1): Blender splits normal and modifier evaluation over
  # threads, and the order in which their partial sums meet varies from run
  # to run, which changes the last bits of some floats in the file.
  if ! output=$(blender -b -t 1 --factory-startup --python-exit-code 1 --python "$script" 2>&1); then
    echo "$output" >&2
    echo "build.sh: $script failed" >&2
    exit 1
  fi
  grep -E "^fbxkit:" <<<"$output" || true
done
