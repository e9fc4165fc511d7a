#!/bin/sh
# Build orikan as it is tested (RelWithDebInfo; the package is stripped) and
# make its Debian package, dist/orikan_<version>_<arch>.deb; install it with
# sudo apt install ./dist/orikan_*.deb. Installs the Debian packages the
# build needs, as tools/setup.sh does.
set -eu
cd "$(dirname "$0")/.."

packages="build-essential cmake ninja-build pkg-config qt6-base-dev dpkg-dev
  file"
tools/install_packages.sh $packages

build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORIKAN_BUILD_TESTS=OFF -DORIKAN_WERROR=ON
cmake --build "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
rm -rf dist && mkdir dist
mv "$build"/*.deb dist/
ls dist/*.deb
