#!/bin/sh
# Build the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and run it; or, with
# SANITIZER=thread, with ThreadSanitizer in build-tsan/, run the tests that
# use threads and whole runs of orikan-cli (a dry run, then the run) on
# generated logs of 20 MB and TSAN_BIG (default 200M; 0: none). Any
# sanitizer report fails.
#
#   tools/sanitize.sh [BUILD_DIR]     (default: build-asan or build-tsan)
#
# Environment: SANITIZER=address|thread (default address), CXX (default
# c++), GUI=ON|OFF (default: ON when Qt 6 is installed; OFF for thread),
# JOBS (default: the number of processors).
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
sanitizer=${SANITIZER:-address}
jobs=${JOBS:-$(nproc)}
if [ "$sanitizer" = thread ]; then
  build=${1:-$src/build-tsan}
  GUI=${GUI:-OFF}
  flags="-fsanitize=thread -fno-omit-frame-pointer"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="${CXX:-c++}" -DORIKAN_BUILD_GUI="$GUI" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$build" -j "$jobs"
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
  # The tests whose runs use threads (the POSIX Env allows them), then the
  # program itself on logs with long lines, every listing and a today's log.
  ctest --test-dir "$build" --output-on-failure -j "$jobs" \
    -R 'Threads|WriteBehind|LinesAhead|LongLineAhead|IdListAhead|FaultInjection|CrashSafety|CliCrash|CliRuns|CliSafety|DryRun|Golden|EnvPosix|Utf8Log|CliLogFormat|Edges'
  work=$(mktemp -d "${TMPDIR:-/tmp}/orikan-tsan.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  for size in 20M ${TSAN_BIG:-200M}; do
    [ "$size" = 0 ] && continue
    mkdir -p "$work/$size/u8"
    "$build/tests/test_gen_log" --size "$size" --forums 8 --long-every 2000 \
      "$work/$size/van.log"
    # The dry run first (its threads go through the Env that writes
    # nothing), then the run itself.
    (cd "$work/$size" && "$build/orikan-cli" --dry-run --no-wait \
      --flags 000111 -t today.log --utf8-dir u8 van.log >dry-console.txt)
    (cd "$work/$size" && "$build/orikan-cli" --no-wait --flags 000111 \
      -t today.log --utf8-dir u8 van.log >console.txt)
    echo "tsan: whole run on a $size log: clean"
  done
  exit 0
fi
build=${1:-$src/build-asan}
if [ -z "${GUI:-}" ]; then
  GUI=OFF
  ls /usr/lib/*/cmake/Qt6/Qt6Config.cmake >/dev/null 2>&1 && GUI=ON
fi
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="${CXX:-c++}" -DORIKAN_BUILD_GUI="$GUI" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs"
