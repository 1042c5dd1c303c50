#!/usr/bin/env bash
# `make bench`: runs every benchmark against the given build folder and prints the figures:
# the scripts beside this file (shell, then Python), then every benchmark executable of the build.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/*.sh; do
  [ "$(basename "$script")" = run-all.sh ] && continue
  echo "== $(basename "$script")"
  bash "$script" "$build"
done
for script in "$here"/*.py; do
  echo "== $(basename "$script")"
  python3 "$script" "$build"
done
for bench in "$build"/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench"
done
