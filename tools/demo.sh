#!/bin/sh
# Set up, then convert the bundled sample session log into demo/ and show
# what came out. The sample itself is left untouched (the run renames its
# input to van.old, so it works on a copy).
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh
rm -rf demo && mkdir demo
cp examples/van.log demo/van.log
(cd demo && ../build/orikan-cli --no-wait van.log)
echo
for f in demo/*; do
  case "$f" in demo/van.old) continue ;; esac
  echo "===== $f ====="
  iconv -f CP932 -t UTF-8 "$f" | tr -d '\r'
done
