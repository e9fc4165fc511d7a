#!/bin/sh
# Build the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and run it. Any sanitizer report
# fails the test that met it.
#
#   tools/sanitize.sh [BUILD_DIR]     (default: build-asan)
#
# Environment: CXX (default c++), GUI=ON|OFF (default: ON when Qt 6 is
# installed), JOBS (default: the number of processors).
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-asan}
jobs=${JOBS:-$(nproc)}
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
