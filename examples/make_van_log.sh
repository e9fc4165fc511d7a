#!/bin/sh
# Build examples/van.log (CP932, CR LF) from the UTF-8 parts in van.log.d/.
set -eu
here=$(dirname "$0")
cat "$here"/van.log.d/*.txt | iconv -f UTF-8 -t CP932 | sed 's/$/\r/' > "$here/van.log.tmp"
mv "$here/van.log.tmp" "$here/van.log"
