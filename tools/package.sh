#!/bin/sh
# Build orikan as it is tested (RelWithDebInfo; the packages are stripped),
# with the distribution's hardening flags (dpkg-buildflags: fortify, stack
# protector, full RELRO, bind-now), and make its two Debian packages:
#   dist/orikan-cli_<version>_<arch>.deb   the command-line program (no Qt)
#   dist/orikan_<version>_<arch>.deb       the desktop program (needs the first)
# Install them with sudo apt install ./dist/orikan-cli_*.deb [./dist/orikan_*.deb].
# Installs the Debian packages the build needs, as tools/setup.sh does.
set -eu
cd "$(dirname "$0")/.."

packages="build-essential cmake ninja-build pkg-config qt6-base-dev dpkg-dev
  file"
tools/install_packages.sh $packages

# CMake reads no CPPFLAGS: the preprocessor's (-D_FORTIFY_SOURCE=2) go with
# the compiler's. The build type's flags (-O2 -g -DNDEBUG) come after them
# and keep both the optimisation fortify needs and its level.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)

build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORIKAN_BUILD_TESTS=OFF -DORIKAN_WERROR=ON \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
cmake --build "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
rm -rf dist && mkdir dist
mv "$build"/*.deb dist/
ls dist/*.deb
