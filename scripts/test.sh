#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite on Mesa's
# software OpenGL under a virtual X server. Exits non-zero on any failure,
# a compiler warning included (-Werror).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" test -DPROLUSA_SANITIZE=ON -DPROLUSA_WERROR=ON

# Mesa and X11 keep process-lifetime allocations that LeakSanitizer would report.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1
export LIBGL_ALWAYS_SOFTWARE=1
# No shader cache: every run compiles as on a new machine, so a test that
# only passes with warm caches fails here too.
export MESA_SHADER_CACHE_DISABLE=true
cd "$root/build/test"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j2 --timeout 600
