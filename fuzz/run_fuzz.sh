#!/bin/sh
# Build the libFuzzer targets with clang-14 (ASan + UBSan) in build-fuzz/ and
# fuzz each for a share of SECONDS, starting from fuzz/corpus/<entry>/.
#
#   fuzz/run_fuzz.sh SECONDS [ENTRY...]      ENTRY: run (default), lines, faults, html
#
# New interesting inputs go to build-fuzz/corpus-<entry>/ (not to the
# repository); crashes, hangs and leaks to build-fuzz/findings-<entry>/.
# Reduce a finding with
#   build-fuzz/fuzz/orikan_fuzz_<entry> -minimize_crash=1 -runs=100000 FILE
# and keep the result as fuzz/corpus/<entry>/regress-<what>, which the
# ordinary test build replays (ctest -R fuzz_replay).
# Environment: BUILD_DIR (default build-fuzz), JOBS (parallel fuzzing
# processes per entry, default 1; their logs go to logs-<entry>/), MAX_LEN
# (default 32768).
set -eu
seconds=${1:?usage: fuzz/run_fuzz.sh SECONDS [ENTRY...]}
shift
[ $# -gt 0 ] || set -- run
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$src/build-fuzz}
jobs=${JOBS:-1}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DORIKAN_BUILD_FUZZ=ON \
  -DORIKAN_BUILD_TESTS=OFF -DORIKAN_BUILD_GUI=OFF >/dev/null
for entry in "$@"; do
  cmake --build "$build" --target "orikan_fuzz_$entry"
done

per_entry=$((seconds / $#))
[ "$per_entry" -gt 0 ] || per_entry=1
status=0
for entry in "$@"; do
  corpus=$build/corpus-$entry
  findings=$build/findings-$entry
  mkdir -p "$corpus" "$findings" "$build/logs-$entry"
  echo "fuzzing $entry for $per_entry s"
  parallel=
  [ "$jobs" -gt 1 ] && parallel="-jobs=$jobs -workers=$jobs"
  # -timeout: a whole run of a 32 KB log takes milliseconds; 10 s is a hang.
  # With JOBS > 1 each worker logs to logs-<entry>/fuzz-N.log.
  (cd "$build/logs-$entry" &&
    "$build/fuzz/orikan_fuzz_$entry" "$corpus" "$src/fuzz/corpus/$entry" \
      -max_total_time="$per_entry" -max_len="${MAX_LEN:-32768}" -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 \
      $parallel) || status=$?
done
exit $status
