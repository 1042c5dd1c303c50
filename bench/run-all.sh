#!/bin/bash
# Runs every benchmark executable of the build folder given as $1 (default: build).
set -e
build=${1:-build}
for bench in "$build"/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench"
done
