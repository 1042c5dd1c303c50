#!/usr/bin/env bash
# Start-up benchmark: process start to "Lisp runtime ready" (varnix --exit-when-lisp-ready), the
# median of N runs, measured side by side with the bare Lisp system's own start as the reference.
#   bench/startup.sh [build-folder] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-20}
program="$build/bin/varnix"
[[ -x "$program" ]] || { echo "startup: $program not built" >&2; exit 1; }
command -v ecl >/dev/null || { echo "startup: ecl not found" >&2; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen

# Milliseconds (with a fraction) one run of the command takes.
elapsed_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "startup: '$*' failed" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v d=$((end - start)) 'BEGIN { printf "%.1f\n", d / 1e6 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One warm-up run of each, then the two alternate so that both see the same machine load.
elapsed_ms "$program" --exit-when-lisp-ready >/dev/null
elapsed_ms ecl --norc --eval '(ext:quit 0)' >/dev/null
ours=() reference=()
for ((i = 0; i < runs; i++)); do
  ours+=("$(elapsed_ms "$program" --exit-when-lisp-ready)")
  reference+=("$(elapsed_ms ecl --norc --eval '(ext:quit 0)')")
done
m_ours=$(printf '%s\n' "${ours[@]}" | median)
m_ref=$(printf '%s\n' "${reference[@]}" | median)
printf 'startup: median of %d runs\n' "$runs"
printf '  varnix --exit-when-lisp-ready     %8.1f ms\n' "$m_ours"
printf '  ecl --norc (bare Lisp start)      %8.1f ms\n' "$m_ref"
awk -v a="$m_ours" -v b="$m_ref" 'BEGIN { printf "  ratio                             %8.2f\n", a / b }'
