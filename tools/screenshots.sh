#!/usr/bin/env bash
# Takes the README's screenshots of the desktop program under Xvfb, as a
# user with a Japanese locale sees it: the main window, the About box, the
# file dialog, the UTF-8 copies' folder dialog, the run-options dialog and
# the edit screen after a run on examples/van.log (the last two also over
# the main window), as PNG files in docs/screenshots/.
#
#   tools/screenshots.sh [BUILD_DIR]     (default: build)
# Needs xvfb (xvfb-run, xauth), fonts-ipafont-gothic and
# qt6-translations-l10n.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=$root/docs/screenshots

cmake --build "$build" --target orikan_screenshots
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  env QT_QPA_PLATFORM=xcb LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8 \
  "$build/tests/shell/orikan_screenshots" "$root/examples/van.log" "$out"
