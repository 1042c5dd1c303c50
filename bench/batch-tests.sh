#!/usr/bin/env bash
# Batch check benchmark: varnix-cli --test-solutions over 50 solutions of the sample course,
# serially and with -j equal to the cores, beside the same check of one solution alone and the
# plain course load of the terminal listener (varnix-cli --eval 1) as the references, all in
# this run. Each figure is the median of N runs of the whole command.
#   bench/batch-tests.sh [build-folder] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
cli="$build/bin/varnix-cli"
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -x "$cli" ]] || { echo "batch-tests: $cli not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
bash "$root/tools/build-sample-tree.sh" "$work/served" "$build" >/dev/null
mkdir -p "$XDG_DATA_HOME/VX Varnix/sync"
cp -r "$work/served/varnix/." "$XDG_DATA_HOME/VX Varnix/sync/"
key=$(cat "$root/sample/keys/DEMO-ONLY-library.pub")
fixtures="$root/tests/fixtures/teacher"

# A class of 50: every other solution right, the others wrong.
mkdir -p "$work/class" "$work/one"
for ((i = 1; i <= 50; i++)); do
  if ((i % 2)); then cp "$fixtures/student-all-pass.lisp" "$work/class/student-$i.lisp"
  else cp "$fixtures/student-wrong.lisp" "$work/class/student-$i.lisp"; fi
done
cp "$fixtures/student-wrong.lisp" "$work/one/alone.lisp"
cores=$(nproc)

elapsed_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "batch-tests: '$*' failed" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v d=$((end - start)) 'BEGIN { printf "%.1f\n", d / 1e6 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
check() { "$cli" --test-solutions --no-network --trust-library-key "$key" --tests "$fixtures/tests.lisp" --group 1 "$@"; }

load=() alone=() serial=() parallel=()
for ((i = 0; i < runs; i++)); do
  load+=("$(elapsed_ms "$cli" --no-network --trust-library-key "$key" --eval 1)")
  alone+=("$(elapsed_ms check "$work/one")")
  serial+=("$(elapsed_ms check -j 1 "$work/class")")
  parallel+=("$(elapsed_ms check -j "$cores" "$work/class")")
done
m_load=$(printf '%s\n' "${load[@]}" | median)
m_alone=$(printf '%s\n' "${alone[@]}" | median)
m_serial=$(printf '%s\n' "${serial[@]}" | median)
m_parallel=$(printf '%s\n' "${parallel[@]}" | median)
printf 'batch-tests: median of %d runs, %d cores\n' "$runs" "$cores"
printf '  course load alone (varnix-cli --eval 1)     %9.1f ms\n' "$m_load"
printf '  one solution checked                        %9.1f ms\n' "$m_alone"
printf '  50 solutions, -j 1                          %9.1f ms  (%.1f ms per solution)\n' "$m_serial" \
  "$(awk -v t="$m_serial" 'BEGIN { print t / 50 }')"
printf '  50 solutions, -j %-3d                        %9.1f ms  (%.1f ms per solution)\n' "$cores" "$m_parallel" \
  "$(awk -v t="$m_parallel" 'BEGIN { print t / 50 }')"
