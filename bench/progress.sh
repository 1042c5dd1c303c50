#!/usr/bin/env bash
# Progress runner and error log costs (see bench/progress_bench.cpp). Usage: bench/progress.sh [BUILD]
set -euo pipefail
build=${1:-build}
"$build/bench/progress_bench"
