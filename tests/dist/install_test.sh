#!/usr/bin/env bash
# An installed copy runs from anywhere. `cmake --install` into a temporary
# prefix puts the programs, the data, the menu entry, the icon and the
# manual pages in their places; the manual pages name every option of
# --help; and the installed prolusa-capture, run from an unrelated working
# directory, writes there the same frame at 60 s as the build run in the
# checkout. Needs a display (ctest runs under xvfb-run).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "install_test: $*" >&2
  exit 1
}

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/prolusa bin/prolusa-capture share/prolusa/data/pipelines.txt \
  share/applications/prolusa.desktop share/icons/hicolor/64x64/apps/prolusa.png \
  share/man/man1/prolusa.1.gz share/man/man1/prolusa-capture.1.gz share/doc/prolusa/copyright; do
  [[ -e $prefix/$file ]] || fail "cmake --install left out $file"
done
diff -r -q "$source/data" "$prefix/share/prolusa/data" || fail "the installed data differ from the checkout's"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (scripts/install-deps.sh installs it)"
desktop-file-validate "$prefix/share/applications/prolusa.desktop" || fail "the desktop entry is not valid"

# Each option that --help lists is described in the program's manual page.
for program in prolusa prolusa-capture; do
  page=$(gzip -dc "$prefix/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')
  for option in $("$prefix/bin/$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option" <<<"$page" || fail "the manual page of $program does not describe $option"
  done
done

mkdir "$scratch/elsewhere"
frame=(--at 60 --size 160x90 --quiet)
(cd "$scratch/elsewhere" && "$prefix/bin/prolusa-capture" "${frame[@]}" --out f.png) ||
  fail "the installed prolusa-capture failed in an unrelated working directory"
(cd "$source" && "$build/tools/capture/prolusa-capture" "${frame[@]}" --out "$scratch/checkout.png") ||
  fail "prolusa-capture failed in the checkout"
cmp -s "$scratch/elsewhere/f.png" "$scratch/checkout.png" ||
  fail "the installed copy's frame at 60 s differs from the checkout's"
