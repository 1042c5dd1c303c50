#!/usr/bin/env bash
# Puts the compiled and signed libraries of the sample course into a served tree laid out by
# tools/lay-out-sample.sh:
#
#   tools/lay-out-sample-library.sh TARGET_DIR [BUILD_DIR]
#
# BUILD_DIR/sample-library/<COURSE>/ (made by the build, signed with the DEMO-ONLY key of
# sample/keys/) goes into the library/ directory of <COURSE> of the newest year of
# TARGET_DIR/varnix/courses/.
set -euo pipefail
target=${1:?usage: tools/lay-out-sample-library.sh TARGET_DIR [BUILD_DIR]}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build}
libraries="$build/sample-library"
[[ -d $libraries ]] || { echo "lay-out-sample-library: $libraries is missing (build first)" >&2; exit 1; }
courses="$target/varnix/courses"
newest=$(find "$courses" -mindepth 1 -maxdepth 1 -type d -regex '.*/[0-9][0-9][0-9][0-9]' -printf '%f\n' | sort -n | tail -1)
[[ -n $newest ]] || { echo "lay-out-sample-library: no year under $courses" >&2; exit 1; }
for dir in "$libraries"/*/; do
  course=$(basename "$dir")
  [[ -d $courses/$newest/$course ]] || continue
  mkdir -p "$courses/$newest/$course/library"
  cp "$dir"/*.wlib06 "$dir"/*.wlib06.sig "$courses/$newest/$course/library/"
done
