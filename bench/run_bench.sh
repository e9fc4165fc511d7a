#!/bin/sh
# Whole-run benchmark of orikan-cli against iconv, cp and the I/O floor, on
# one machine in one run.
#
#   bench/run_bench.sh [BUILD_DIR]        (default: build)
#
# Generates a session log of BENCH_SIZE (default 200M) and one of 1M with
# bench/gen_log, then, for each set of processors in BENCH_CPUS (default
# "0-3 0-1 0", taskset lists: four, two and one processor), measures REPEAT
# (default 5) rounds, each round running every contender once in turn (so
# a drift of the machine's speed touches them alike), and prints the
# median and the spread (min-max) of the wall time and of the CPU time
# (user + sys) of each:
#   - the whole run: orikan-cli --no-wait --flags 000111 -t today.log, all
#     three ID listings and a today's log on, console output to a pipe;
#   - iconv -c -f CP932 -t UTF-8 of the same log into a file;
#   - cp of the same file;
#   - the I/O floor (bench/io_floor.cc): the bytes the run reads and writes
#     (its rchar and wchar), read and written with no recognition at all;
#   - the console's cost: the same run with --ignore-edition-no (flags
#     010111), which makes no in-place count updates;
# and the ratios of the whole run to iconv, cp and the floor, median of the
# round-by-round ratios. Then an archive: ARCHIVE (default 100) logs of
# ARCHIVE_SIZE (default 2M) converted in one call, against iconv over the
# same files in one call, on each set of processors. Peak memory
# (/usr/bin/time -v, Debian package "time") for the 1 MB and the big log.
# Work files go to BENCH_DIR (default: a new directory under /tmp), which is
# removed at the end unless KEEP=1.
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
size=${BENCH_SIZE:-200M}
repeat=${REPEAT:-5}
cpusets=${BENCH_CPUS:-0-3 0-1 0}
archive=${ARCHIVE:-100}
archive_size=${ARCHIVE_SIZE:-2M}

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
mkdir -p "$work/archive"
n=1
while [ $n -le "$archive" ]; do
  "$gen" --size "$archive_size" --seed $((1000 + n)) \
    "$work/archive/$(printf 'a%03d.log' $n)"
  n=$((n + 1))
done
cat "$work/big.log" "$work/archive"/*.log >/dev/null  # all from the page cache

now() { date +%s%N; }
# seconds with three decimals from a nanosecond difference
secs() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }
# median, min and max of the numbers in file $1, as "median (min-max)";
# with $2 = s, nanoseconds shown as seconds
stats() {
  sort -g "$1" | awk -v unit="${2:-}" '
    { v[NR] = $1 }
    END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      if (unit == "s") printf "%7.3f s  (%.3f-%.3f)", m / 1e9, v[1] / 1e9, v[NR] / 1e9
      else printf "%7.2f    (%.2f-%.2f)", m, v[1], v[NR]
    }'
}

# run_orikan LOG FLAGS: one conversion in a fresh directory; sets ns (wall
# time), rss (peak resident set, KiB), rchar and wchar (bytes the run read
# and wrote, from /proc, counted for the shell that waited for it).
run_orikan() {
  rm -rf "$work/run"
  mkdir "$work/run"
  cp "$1" "$work/run/van.log"
  sync
  start=$(now)
  (cd "$work/run" &&
    $pin /usr/bin/time -v -o "$work/time.txt" \
      "$cli" --no-wait --flags "$2" -t today.log van.log | cat >"$work/console.txt")
  ns=$(($(now) - start))
  cpu=$(cpu_of "$work/time.txt")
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

# CPU time (user + sys) in nanoseconds from /usr/bin/time -v's report $1
cpu_of() {
  awk -F: '/User time|System time/ { gsub(/ /, "", $2); t += $2 }
    END { printf "%.0f", t * 1e9 }' "$1"
}

# the bytes one run reads and writes, as the kernel counts them
count_io() {
  rm -rf "$work/run"
  mkdir "$work/run"
  cp "$1" "$work/run/van.log"
  sh -c 'before=$(cat /proc/$$/io)
    (cd "$1" && "$2" --no-wait --flags 000111 -t today.log van.log >/dev/null)
    echo "$before"; cat /proc/$$/io' sh "$work/run" "$cli" >"$work/io.txt"
  rchar=$(awk '/^rchar/ { n++; v[n] = $2 } END { print v[2] - v[1] }' "$work/io.txt")
  wchar=$(awk '/^wchar/ { n++; v[n] = $2 } END { print v[2] - v[1] }' "$work/io.txt")
  rm -rf "$work/run"
}

run_iconv() {
  rm -f "$work/iconv.txt"
  sync
  start=$(now)
  $pin /usr/bin/time -v -o "$work/time.txt" \
    iconv -c -f CP932 -t UTF-8 "$@" >"$work/iconv.txt"
  ns=$(($(now) - start))
  cpu=$(cpu_of "$work/time.txt")
  rm -f "$work/iconv.txt"
}

run_cp() {
  rm -f "$work/copy.log"
  sync
  start=$(now)
  $pin cp "$1" "$work/copy.log"
  ns=$(($(now) - start))
  rm -f "$work/copy.log"
}

run_floor() {
  sync
  start=$(now)
  $pin "$floor" "$1" "$rchar" "$wchar" "$work/floor.out" >/dev/null
  ns=$(($(now) - start))
}

# the archive in one call: every log of $work/archive, in a fresh folder
run_archive() {
  rm -rf "$work/run"
  mkdir "$work/run"
  cp "$work/archive"/*.log "$work/run/"
  sync
  start=$(now)
  (cd "$work/run" &&
    $pin /usr/bin/time -v -o "$work/time.txt" \
      "$cli" --no-wait --flags 000111 -t today.log a*.log | cat >/dev/null)
  ns=$(($(now) - start))
  cpu=$(cpu_of "$work/time.txt")
  rm -rf "$work/run"
}

floor=$work/io_floor
${CXX:-c++} -std=c++20 -O2 -o "$floor" "$src/bench/io_floor.cc"
pin=
count_io "$work/big.log"
run_orikan "$work/small.log" 000111
rss_small=$rss

lines=$(tr -cd '\r' <"$work/big.log" | wc -c)
bytes=$(wc -c <"$work/big.log")
echo
echo "log: $bytes bytes, $lines lines; $repeat alternating rounds, median (min-max)"
echo "the run reads $rchar bytes and writes $wchar bytes"

# ratio A B: A / B into the file $3
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }' >>"$3"; }

rss_big=0
for cpus in $cpusets; do
  pin="taskset -c $cpus"
  for f in t.run c.run t.iconv c.iconv t.cp t.floor t.quiet r.iconv rc.iconv \
      r.cp r.floor r.quiet t.arch c.arch t.aiconv c.aiconv r.arch rc.arch; do
    : >"$work/$f"
  done
  i=0
  while [ $i -lt "$repeat" ]; do
    run_orikan "$work/big.log" 000111
    t_run=$ns c_run=$cpu
    echo "$ns" >>"$work/t.run"
    echo "$cpu" >>"$work/c.run"
    [ "$rss" -gt "$rss_big" ] && rss_big=$rss
    run_iconv "$work/big.log"
    echo "$ns" >>"$work/t.iconv"
    echo "$cpu" >>"$work/c.iconv"
    ratio "$t_run" "$ns" "$work/r.iconv"
    ratio "$c_run" "$cpu" "$work/rc.iconv"
    run_cp "$work/big.log"
    echo "$ns" >>"$work/t.cp"
    ratio "$t_run" "$ns" "$work/r.cp"
    run_floor "$work/big.log"
    echo "$ns" >>"$work/t.floor"
    ratio "$t_run" "$ns" "$work/r.floor"
    run_orikan "$work/big.log" 010111
    echo "$ns" >>"$work/t.quiet"
    awk -v a="$t_run" -v b="$ns" 'BEGIN { print (a - b) * 100 / b }' >>"$work/r.quiet"
    run_archive
    t_arch=$ns c_arch=$cpu
    echo "$ns" >>"$work/t.arch"
    echo "$cpu" >>"$work/c.arch"
    run_iconv "$work/archive"/*.log
    echo "$ns" >>"$work/t.aiconv"
    echo "$cpu" >>"$work/c.aiconv"
    ratio "$t_arch" "$ns" "$work/r.arch"
    ratio "$c_arch" "$cpu" "$work/rc.arch"
    i=$((i + 1))
  done
  echo
  echo "== processors $cpus (taskset -c $cpus)"
  echo "whole run (--flags 000111 -t today.log)  wall $(stats "$work/t.run" s)  cpu $(stats "$work/c.run" s)"
  echo "iconv -c -f CP932 -t UTF-8              wall $(stats "$work/t.iconv" s)  cpu $(stats "$work/c.iconv" s)"
  echo "cp of the same file                      wall $(stats "$work/t.cp" s)"
  echo "I/O floor (same reads and writes)        wall $(stats "$work/t.floor" s)"
  echo "run with --ignore-edition-no             wall $(stats "$work/t.quiet" s)"
  echo "ratio run / iconv, wall                  $(stats "$work/r.iconv") x"
  echo "ratio run / iconv, cpu                   $(stats "$work/rc.iconv") x"
  echo "ratio run / cp                           $(stats "$work/r.cp") x"
  echo "ratio run / floor                        $(stats "$work/r.floor") x"
  echo "console cost                             $(stats "$work/r.quiet") %   (target <= 5)"
  echo "archive: $archive logs of $archive_size in one call  wall $(stats "$work/t.arch" s)  cpu $(stats "$work/c.arch" s)"
  echo "iconv over the same files              wall $(stats "$work/t.aiconv" s)  cpu $(stats "$work/c.aiconv" s)"
  echo "ratio archive / iconv, wall              $(stats "$work/r.arch") x"
  echo "ratio archive / iconv, cpu               $(stats "$work/rc.arch") x"
done
echo
printf 'peak RSS, 1 MB log                       %8s KiB\n' "$rss_small"
printf 'peak RSS, %s log                     %8s KiB (target <= 16384, same for both)\n' \
  "$size" "$rss_big"
