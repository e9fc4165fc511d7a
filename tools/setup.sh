#!/bin/sh
# Install what the build and the tests need (Debian 12) and build orikan
# into build/. Safe to run again: it only does what is missing.
set -eu
cd "$(dirname "$0")/.."

packages="build-essential cmake ninja-build pkg-config googletest libgtest-dev
  libgmock-dev libbenchmark-dev qt6-base-dev qt6-translations-l10n
  fonts-ipafont-gothic xvfb xauth groff-base tmux bash-completion strace
  python3 tidy chromium"
tools/install_packages.sh $packages

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${ORIKAN_CMAKE_FLAGS:-}
cmake --build build
