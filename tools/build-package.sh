#!/usr/bin/env bash
# `make package`: a release build in its own folder (no tests, no sample course, no demo key, no
# path of this machine), with Debian's build flags, then the Debian package varnix_*.deb there.
#
#   tools/build-package.sh BUILD_DIR JOBS [CMAKE_FLAGS...]
#
# Extra CMake flags set the build settings of the release, e.g. -DVX_SERVER_HOST=courses.example.cz
# -DVX_TRUSTED_LIBRARY_KEYS=HEX -DVX_TRUSTED_PATCH_KEYS=HEX.
set -euo pipefail
build=${1:?usage: build-package.sh BUILD_DIR JOBS [CMAKE_FLAGS...]}
jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build"
build=$(cd "$build" && pwd)
# Debian's flags: hardening, and the source folder mapped away from the debug information.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { (cd "$here" && dpkg-buildflags --get "$1"); }
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF \
  -DVX_DEVELOPMENT_SOURCE_DIR= \
  "-DCMAKE_C_FLAGS=$(flags CFLAGS) $(flags CPPFLAGS)" "-DCMAKE_CXX_FLAGS=$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)" "${@:3}" > /dev/null
cmake --build "$build" -j "$jobs"
rm -f "$build"/varnix_*.deb
(cd "$build" && cpack -G DEB > cpack.log) || { cat "$build/cpack.log" >&2; exit 1; }
ls "$build"/varnix_*.deb
