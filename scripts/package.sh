#!/usr/bin/env bash
# Builds the Debian package in one command: build/package/prolusa_<version>_<arch>.deb,
# compiled with Debian's build flags (hardening included) and stripped, its
# dependencies found by dpkg-shlibdeps, then checked by lintian, which must
# report no error or warning; the tags it leaves as not faults are explained
# in dist/lintian/prolusa. Prints the package's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --packaging
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# CMake reads CFLAGS, CXXFLAGS and LDFLAGS; the preprocessor's flags go with the compilers'.
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
"$root/scripts/build.sh" package -DPROLUSA_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >&2
build=$root/build/package
rm -f "$build"/prolusa_*.deb
(cd "$build" && cpack -G DEB) >/dev/null
package=$(echo "$build"/prolusa_*.deb)
lintian --display-info --fail-on error,warning "$package" >&2
echo "$package"
