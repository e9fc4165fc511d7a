#!/bin/sh
# Takes the README's pictures of the HTML archive in a real browser
# (headless Chromium): orikan-cli --html-dir on examples/van.log, run twice
# as two sessions, then the index and a forum page, as PNG files in
# docs/screenshots/.
#
#   tools/archive_screenshots.sh [BUILD_DIR]     (default: build)
# Needs chromium and fonts-ipafont-gothic (tools/setup.sh installs both).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$root/docs/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target orikan-cli
mkdir -p "$work/site" "$out"
for stamp in 199510060705 199510072130; do
  cp "$root/examples/van.log" "$work/van.log"
  touch -t "$stamp" "$work/van.log"
  (cd "$work" && TZ=UTC "$build/orikan-cli" --no-wait --flags 000111 \
     --html-dir site van.log >/dev/null)
done
shot() {  # shot PAGE PNG WIDTH HEIGHT
  chromium --headless --no-sandbox --disable-gpu --no-first-run \
    --user-data-dir="$work/profile" --hide-scrollbars \
    --window-size="$3,$4" --screenshot="$out/$2" "file://$work/site/$1" \
    2>/dev/null
}
shot index.html archive-index.png 1000 560
shot BBS.LOG.html archive-forum.png 1000 900
echo "pictures in $out: archive-index.png archive-forum.png"
