#!/usr/bin/env bash
# Runs every benchmark the build made (`make bench`). Timings are printed, never judged.
set -u
build="${1:-build}"
status=0
for program in "$build"/bench/*; do
  [ -x "$program" ] && [ -f "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" || { echo "(failed: $program)"; status=1; }
  echo
done
exit $status
