#!/usr/bin/env bash
# GUI start-up benchmark: process start to the main window shown with the sample course loaded and
# the listener ready (a scripted session: one trivial input evaluated, then the window closes), with
# the course mirrored and unchanged on a local Apache. The median of N runs, side by side with
# `varnix --exit-when-lisp-ready` (the Lisp system booted, no window) as the reference.
# Runs under Xvfb when xvfb-run is installed and no display is set, else on the offscreen platform.
#   bench/gui-startup.sh [build-folder] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-10}
here=$(cd "$(dirname "$0")/.." && pwd)
program="$build/bin/varnix"
[[ -x "$program" ]] || { echo "gui-startup: $program not built" >&2; exit 1; }

if [[ -z "${DISPLAY:-}" && -z "${VX_BENCH_UNDER_XVFB:-}" ]] && command -v xvfb-run >/dev/null; then
  VX_BENCH_UNDER_XVFB=1 exec xvfb-run -a -s '-screen 0 1400x900x24' bash "$0" "$build" "$runs"
fi
if [[ -n "${DISPLAY:-}" ]]; then platform=xcb; else platform=offscreen; fi

source "$here/bench/support/sample-server.sh"
sample_server gui-startup "$build"
export QT_QPA_PLATFORM=$platform

gui() { "$program" --server "127.0.0.1:$port" --trust-library-key "$key" --quit-after-input --print-listener --listener-input 1; }
lisp() { "$program" --exit-when-lisp-ready; }

# Milliseconds (with a fraction) one run takes; the GUI run must have evaluated its input.
elapsed_ms() {
  local start end out
  start=$(date +%s%N)
  out=$("$@" 2>/dev/null) || { echo "gui-startup: '$*' failed" >&2; exit 1; }
  end=$(date +%s%N)
  [[ "$1" != gui || "$out" == *$'> 1\n1\n'* ]] || { echo "gui-startup: the listener did not answer: $out" >&2; exit 1; }
  awk -v d=$((end - start)) 'BEGIN { printf "%.1f\n", d / 1e6 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The first run fills the mirror; every timed run finds the course unchanged on the server.
elapsed_ms gui >/dev/null
elapsed_ms lisp >/dev/null
ours=() reference=()
for ((i = 0; i < runs; i++)); do
  ours+=("$(elapsed_ms gui)")
  reference+=("$(elapsed_ms lisp)")
done
m_ours=$(printf '%s\n' "${ours[@]}" | median)
m_ref=$(printf '%s\n' "${reference[@]}" | median)
printf 'gui-startup: median of %d runs (platform %s)\n' "$runs" "$platform"
printf '  window shown, course loaded, listener answered  %8.1f ms\n' "$m_ours"
printf '  varnix --exit-when-lisp-ready (reference)       %8.1f ms\n' "$m_ref"
awk -v a="$m_ours" -v b="$m_ref" 'BEGIN { printf "  ratio                                           %8.2f\n", a / b }'
