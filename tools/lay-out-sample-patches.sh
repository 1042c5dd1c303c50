#!/usr/bin/env bash
# Puts the compiled and signed demonstration patches into the patches/ directory of a served tree
# laid out by tools/lay-out-sample.sh:
#
#   tools/lay-out-sample-patches.sh TARGET_DIR [BUILD_DIR]
#
# BUILD_DIR/sample-patches/ is made by the build from sample/patch-sources/, signed with the
# DEMO-ONLY key of sample/keys/.
set -euo pipefail
target=${1:?usage: tools/lay-out-sample-patches.sh TARGET_DIR [BUILD_DIR]}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build}
patches="$build/sample-patches"
[[ -d $patches ]] || { echo "lay-out-sample-patches: $patches is missing (build first)" >&2; exit 1; }
mkdir -p "$target/varnix/patches"
cp "$patches"/*.wpatch06 "$patches"/*.wpatch06.sig "$target/varnix/patches/"
