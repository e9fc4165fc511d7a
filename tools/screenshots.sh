#!/usr/bin/env bash
# Takes the README's screenshots of the desktop program under Xvfb: the main
# window, the run-options dialog, the About box and the edit screen after a
# run on examples/van.log, as PNG files in docs/screenshots/.
#
#   tools/screenshots.sh [BUILD_DIR]     (default: build)
# Needs xvfb (xvfb-run, xauth) and fonts-ipafont-gothic.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=$root/docs/screenshots

cmake --build "$build" --target orikan_screenshots
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  env QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
  "$build/tests/shell/orikan_screenshots" "$root/examples/van.log" "$out"
