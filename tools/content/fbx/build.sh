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
# With --check nothing in the checkout changes: the scripts run from a copy
# of tools/content/ in a temporary folder, so they write there, and every
# file they write is compared byte for byte with the file of the same path
# in the checkout. The copy lies elsewhere than the checkout, so a file that
# records where it was written fails the check too. Exits with status 1 when
# any file differs or is missing from the checkout.
#
# Usage: tools/content/fbx/build.sh [--check] [script.py ...]   (default: every script)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)

check=false
if [[ ${1:-} == --check ]]; then
  check=true
  shift
fi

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

root=$repo
if $check; then
  root=$(mktemp -d)
  trap 'rm -rf "$root"' EXIT
  mkdir -p "$root/tools"
  cp -r "$repo/tools/content" "$root/tools/"
  for i in "${!scripts[@]}"; do
    script=$(realpath "${scripts[$i]}")
    if [[ $script != "$repo"/tools/content/* ]]; then
      echo "build.sh: --check runs scripts under $repo/tools/content/ only, not $script" >&2
      exit 2
    fi
    scripts[$i]=$root/${script#"$repo"/}
  done
fi

for script in "${scripts[@]}"; do
  echo "build.sh: $(basename "$script")" >&2
  # One thread (-t 1): Blender splits normal and modifier evaluation over
  # threads, and the order in which their partial sums meet varies from run
  # to run and with the core count (the voxel remesh even lists its edges in
  # an order the threads set), which changes the last bits of some floats.
  if ! output=$(blender -b -t 1 --factory-startup --python-exit-code 1 --python "$script" 2>&1); then
    echo "$output" >&2
    echo "build.sh: $script failed" >&2
    exit 1
  fi
  grep -E "^fbxkit:" <<<"$output" || true
done

if $check; then
  same=0
  failed=0
  while IFS= read -r -d '' file; do
    path=${file#./}
    if [[ ! -f $repo/$path ]]; then
      echo "build.sh: not in the checkout: $path" >&2
      failed=$((failed + 1))
    elif cmp -s "$root/$path" "$repo/$path"; then
      same=$((same + 1))
    else
      echo "build.sh: differs from the checkout: $path" >&2
      failed=$((failed + 1))
    fi
  done < <(cd "$root" && find . -path ./tools -prune -o -type f -print0 | sort -z)
  echo "build.sh: --check: $same files the same, $failed differing or missing" >&2
  [[ $failed -eq 0 ]]
fi
