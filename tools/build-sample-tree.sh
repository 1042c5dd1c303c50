#!/usr/bin/env bash
# Builds the sample course server tree with vx-course build, for serving on any date.
#
#   tools/build-sample-tree.sh [--with-patches | --add-patches] TARGET_DIR [BUILD_DIR]
#
# TARGET_DIR (a new or empty folder) gets varnix/, the server root: the server's own files of
# sample/varnix/ (minimal version, help, shortcut files), the demonstration patches of
# sample/patch-sources/ and every course of sample/varnix/courses/, built by BUILD_DIR/bin/vx-course
# (libraries from sample/library-sources/<COURSE>/, all signed with the DEMO-ONLY key of
# sample/keys/). The newest sample year becomes the current academic year (September on: this
# calendar year, before: the year before) and the earlier years keep their distance below it, so
# the sample course "VX1" of the current academic year has started and its predecessor leads to it.
# VX_ACADEMIC_YEAR, when set, is used as the current academic year.
# --with-patches also builds the two demonstration patches of sample/patch-sources/ (signed with
# the same key) into varnix/patches/; --add-patches adds them to a tree built before.
set -euo pipefail
patch_mode=""
[[ ${1:-} == --with-patches || ${1:-} == --add-patches ]] && { patch_mode=$1; shift; }
target=${1:?usage: tools/build-sample-tree.sh [--with-patches | --add-patches] TARGET_DIR [BUILD_DIR]}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build}
tool="$build/bin/vx-course"
[[ -x $tool ]] || { echo "build-sample-tree: $tool is missing (build first)" >&2; exit 1; }

if [[ -n ${VX_ACADEMIC_YEAR:-} ]]; then
  current=$VX_ACADEMIC_YEAR
else
  current=$(date +%Y)
  (( 10#$(date +%m) >= 9 )) || current=$((current - 1))
fi
[[ $current =~ ^[0-9]{4}$ ]] || { echo "build-sample-tree: bad academic year $current" >&2; exit 1; }

key="$root/sample/keys/DEMO-ONLY-library.key"
sample="$root/sample/varnix"
newest=$(find "$sample/courses" -mindepth 1 -maxdepth 1 -type d -regex '.*/[0-9][0-9][0-9][0-9]' -printf '%f\n' | sort -n | tail -1)
patches=(--patch-sources "$root/sample/patch-sources")
if [[ $patch_mode == --add-patches ]]; then
  # VX1 of the newest year is built again, the same, with the patches beside it.
  "$tool" build "$sample/courses/$newest/VX1" --key "$key" --out "$target" --year "$current" \
    --library-sources "$root/sample/library-sources/VX1" "${patches[@]}" >/dev/null
  exit 0
fi
[[ $patch_mode == --with-patches ]] || patches=()

# An earlier tree in the same folder would mix its years with this one's.
if [[ -d $target && -n $(ls -A "$target") ]]; then
  echo "build-sample-tree: $target is not empty" >&2
  exit 1
fi
mkdir -p "$target/varnix"
for own in minimal-version.txt help shortcuts patches; do
  cp -R "$sample/$own" "$target/varnix/"
done

for dir in "$sample"/courses/*/*/; do
  dir=${dir%/}
  name=$(basename "$dir")
  year=$(basename "$(dirname "$dir")")
  libraries=()
  [[ -d $root/sample/library-sources/$name && $year == "$newest" ]] && libraries=(--library-sources "$root/sample/library-sources/$name")
  "$tool" build "$dir" --key "$key" --out "$target" --year $((year + current - newest)) \
    ${libraries[@]+"${libraries[@]}"} ${patches[@]+"${patches[@]}"} >/dev/null
  patches=()
done
