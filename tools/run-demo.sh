#!/usr/bin/env bash
# `make run`: starts the program built in the given build folder.
set -euo pipefail
build=${1:-build}
exec "$build/bin/varnix"
