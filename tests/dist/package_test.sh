#!/usr/bin/env bash
# The Debian package of this build, made by `cpack -G DEB` as
# scripts/package.sh makes it: its control fields (the version the
# changelog names, the section, dependencies found by dpkg-shlibdeps, a
# description), and an install by dpkg into an empty folder-root holding the
# programs, the data, the menu entry, its icon and the manual pages. The menu
# entry's Exec line, started from a home folder with the installed programs
# on PATH and no display, finds the data and gets as far as the dialog.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "package_test: $*" >&2
  exit 1
}

# gzip instead of the package's xz: the same files and fields, and 45 s less
# for the sanitizer build's large programs.
(cd "$build" && cpack -G DEB -B "$scratch/cpack" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >/dev/null) ||
  fail "cpack -G DEB failed"
deb=$(echo "$scratch"/cpack/prolusa_*.deb)
[[ -f $deb ]] || fail "cpack made no prolusa_*.deb"

field() { dpkg-deb -f "$deb" "$1"; }
version=$(sed -n '1s/^prolusa (\(.*\)).*/\1/p' "$source/dist/changelog")
[[ $(field Package) == prolusa ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version $(field Version) is not the changelog's $version"
[[ $(field Section) == graphics ]] || fail "Section is '$(field Section)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
description=$(field Description)
[[ $(wc -l <<<"$description") -gt 2 ]] || fail "the Description has no long part"
for library in libsdl2-2.0-0 libgtk-3-0 libassimp5 libmpg123-0 libglew2.2; do
  grep -q "\b$library\b" <<<"$(field Depends)" || fail "Depends lacks $library: $(field Depends)"
done

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The folder-root has none of the libraries, so their dependencies cannot hold.
PATH=$PATH:/usr/sbin:/sbin dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb" \
  >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg -i failed"; }
for file in usr/bin/prolusa usr/bin/prolusa-capture usr/share/prolusa/data/pipelines.txt \
  "usr/share/prolusa/data/Dovan - Lumenfall [Short Edit].mp3" usr/share/applications/prolusa.desktop \
  usr/share/icons/hicolor/64x64/apps/prolusa.png usr/share/man/man1/prolusa.1.gz \
  usr/share/man/man1/prolusa-capture.1.gz usr/share/doc/prolusa/copyright usr/share/doc/prolusa/changelog.gz; do
  [[ -f $root/$file ]] || fail "the installed package lacks /$file"
done
[[ $(find "$root/usr/share/prolusa/data" -type f | wc -l) -eq $(find "$source/data" -type f | wc -l) ]] ||
  fail "the package's data/ does not hold every file of the checkout's"

entry=$root/usr/share/applications/prolusa.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -f $root/usr/share/icons/hicolor/64x64/apps/$icon.png ]] || fail "no icon named $icon"
mkdir "$scratch/home"
said=$(cd "$scratch/home" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" PATH="$root/usr/bin:$PATH" \
  sh -c "$exec_line" 2>&1) || true
grep -q "no data/ folder" <<<"$said" && fail "the menu entry's '$exec_line' found no data: $said"
grep -q "cannot open the display" <<<"$said" || fail "the menu entry's '$exec_line' did not reach the dialog: $said"
