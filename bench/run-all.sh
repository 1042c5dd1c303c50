#!/usr/bin/env bash
# `make bench`: runs every benchmark against the given build folder and prints the figures.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/startup.sh; do
  bash "$script" "$build"
done
