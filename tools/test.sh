#!/bin/sh
# Set up, then run every test (unit, end-to-end, CLI and, offscreen, GUI).
set -eu
cd "$(dirname "$0")/.."
ORIKAN_CMAKE_FLAGS="-DORIKAN_WERROR=ON ${ORIKAN_CMAKE_FLAGS:-}" tools/setup.sh
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"
