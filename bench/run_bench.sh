#!/bin/sh
# Whole-run benchmark of orikan-cli against cp, on one machine in one run.
#
#   bench/run_bench.sh [BUILD_DIR]        (default: build)
#
# Generates a session log of BENCH_SIZE (default 200M) and one of 1M with
# bench/gen_log, then measures, taking the best of REPEAT (default 3) runs:
#   - the whole run: orikan-cli --no-wait --flags 000111 -t today.log, all
#     three ID listings and a today's log on, console output to a pipe;
#   - cp of the same file; and the ratio of the two wall times;
#   - peak memory (/usr/bin/time -v, Debian package "time") for the 1 MB and
#     the big log;
#   - the console's cost: the same run with --ignore-edition-no (flags
#     010111), which makes no in-place count updates.
# Work files go to BENCH_DIR (default: a new directory under /tmp), which is
# removed at the end unless KEEP=1.
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
size=${BENCH_SIZE:-200M}
repeat=${REPEAT:-3}

if [ ! -x /usr/bin/time ]; then
  echo "run_bench.sh: /usr/bin/time is missing (apt-get install time)" >&2
  exit 1
fi
if [ ! -x "$build/orikan-cli" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DORIKAN_BUILD_GUI=OFF \
    -DORIKAN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target orikan-cli >/dev/null
fi
cli=$(cd "$build" && pwd)/orikan-cli

work=${BENCH_DIR:-$(mktemp -d /tmp/orikan-bench.XXXXXX)}
mkdir -p "$work"
cleanup() { [ "${KEEP:-0}" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT INT TERM

gen=$build/bench/gen_log
if [ ! -x "$gen" ]; then
  gen=$work/gen_log
  ${CXX:-c++} -std=c++20 -O2 -o "$gen" "$src/bench/gen_log.cc"
fi

echo "generating logs ($size and 1M) in $work"
"$gen" --size "$size" --seed 1 "$work/big.log"
"$gen" --size 1M --seed 1 "$work/small.log"
cat "$work/big.log" >/dev/null  # both contenders start from the page cache

now() { date +%s%N; }
# seconds with three decimals from a nanosecond difference
secs() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }
min() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }

# run_orikan LOG FLAGS: one conversion in a fresh directory; sets ns (wall
# time) and rss (peak resident set, KiB).
run_orikan() {
  rm -rf "$work/run"
  mkdir "$work/run"
  cp "$1" "$work/run/van.log"
  sync
  start=$(now)
  (cd "$work/run" &&
    /usr/bin/time -v -o "$work/time.txt" \
      "$cli" --no-wait --flags "$2" -t today.log van.log | cat >"$work/console.txt")
  ns=$(($(now) - start))
  rss=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' \
    "$work/time.txt")
  status=$(awk -F: '/Exit status/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
  if [ "$status" != 0 ]; then
    echo "run_bench.sh: orikan-cli ended with status $status" >&2
    cat "$work/console.txt" >&2
    exit 1
  fi
  rm -rf "$work/run"
}

run_cp() {
  rm -f "$work/copy.log"
  sync
  start=$(now)
  cp "$1" "$work/copy.log"
  ns=$(($(now) - start))
  rm -f "$work/copy.log"
}

best_run= best_cp= best_quiet= rss_big=0
i=0
while [ $i -lt "$repeat" ]; do
  run_orikan "$work/big.log" 000111
  best_run=$(min "$best_run" $ns)
  [ "$rss" -gt "$rss_big" ] && rss_big=$rss
  run_cp "$work/big.log"
  best_cp=$(min "$best_cp" $ns)
  run_orikan "$work/big.log" 010111
  best_quiet=$(min "$best_quiet" $ns)
  i=$((i + 1))
done
run_orikan "$work/small.log" 000111
rss_small=$rss

lines=$(tr -cd '\r' <"$work/big.log" | wc -c)
bytes=$(wc -c <"$work/big.log")
echo
echo "log: $bytes bytes, $lines lines (best of $repeat runs)"
printf 'whole run (--flags 000111 -t today.log)  %8s s\n' "$(secs "$best_run")"
printf 'cp of the same file                      %8s s\n' "$(secs "$best_cp")"
awk -v a="$best_run" -v b="$best_cp" \
  'BEGIN { printf "ratio run / cp                           %8.1f x   (target <= 3)\n", a / b }'
printf 'peak RSS, 1 MB log                       %8s KiB\n' "$rss_small"
printf 'peak RSS, %s log                     %8s KiB (target <= 16384, same for both)\n' \
  "$size" "$rss_big"
printf 'run with --ignore-edition-no             %8s s\n' "$(secs "$best_quiet")"
awk -v a="$best_run" -v b="$best_quiet" \
  'BEGIN { printf "console cost                             %8.1f %%   (target <= 5)\n", (a - b) * 100 / b }'
