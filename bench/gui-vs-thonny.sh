#!/usr/bin/env bash
# Start to main window shown, ours beside Thonny (Debian's thonny package) in the same run under one
# Xvfb, both polled the same way: the time until a visible window of the program's title exists
# (xdotool, every 5 ms). Ours starts with the sample course mirrored and unchanged on a local
# Apache. Also the resident set size one second after the window showed (Thonny: its window
# process plus its backend). Medians of N runs (default 9).
#   bench/gui-vs-thonny.sh [build-folder] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-9}
here=$(cd "$(dirname "$0")/.." && pwd)
program="$build/bin/varnix"
[[ -x "$program" ]] || { echo "gui-vs-thonny: $program not built" >&2; exit 1; }
command -v thonny >/dev/null || { echo "gui-vs-thonny: thonny is not installed (apt-get install thonny)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "gui-vs-thonny: xdotool is not installed" >&2; exit 1; }
if [[ -z "${VX_BENCH_UNDER_XVFB:-}" ]]; then
  VX_BENCH_UNDER_XVFB=1 exec xvfb-run -a -s '-screen 0 1400x900x24' bash "$0" "$build" "$runs"
fi

source "$here/bench/support/sample-server.sh"
sample_server gui-vs-thonny "$build"
export QT_QPA_PLATFORM=xcb
# A configuration of its own, so Thonny skips its first-run questions.
export THONNY_USER_DIR="$home/thonny"
mkdir -p "$THONNY_USER_DIR"
printf '[general]\nconfiguration_creation_timestamp = 2026-01-01T00:00:00\nlanguage = en_US\n' > "$THONNY_USER_DIR/configuration.ini"

rss_kb() {  # the resident set of a process and its descendants
  local total=0 p
  for p in $1 $(pgrep -P "$1" 2>/dev/null); do
    total=$((total + $(awk '/VmRSS/ { print $2 }' "/proc/$p/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

# One run: milliseconds to a visible window whose title matches $1, then the RSS a second later.
run_once() {
  local title=$1; shift
  local start end pid
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "gui-vs-thonny: '$*' ended before its window showed" >&2; exit 1; }
    sleep 0.005
  done
  end=$(date +%s%N)
  sleep 1
  local rss children
  rss=$(rss_kb "$pid")
  # The children first (Thonny's backend), while they are still known as the program's.
  children=$(pgrep -P "$pid" 2>/dev/null || true)
  [[ -z "$children" ]] || kill $children 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v d=$((end - start)) -v r="$rss" 'BEGIN { printf "%.1f %.1f\n", d / 1e6, r / 1024 }'
}

ours() { run_once "Lecture" "$program" --server "127.0.0.1:$port" --trust-library-key "$key"; }
thonny_run() { run_once "Thonny" thonny; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours >/dev/null  # fills the mirror; every timed run finds the course unchanged
thonny_run >/dev/null
o_ms=() o_rss=() t_ms=() t_rss=()
for ((i = 0; i < runs; i++)); do
  read -r ms rss < <(ours); o_ms+=("$ms"); o_rss+=("$rss")
  read -r ms rss < <(thonny_run); t_ms+=("$ms"); t_rss+=("$rss")
done
mo=$(printf '%s\n' "${o_ms[@]}" | median); mt=$(printf '%s\n' "${t_ms[@]}" | median)
ro=$(printf '%s\n' "${o_rss[@]}" | median); rt=$(printf '%s\n' "${t_rss[@]}" | median)
printf 'gui-vs-thonny: medians of %d runs, start to a visible main window\n' "$runs"
printf '  ours (sample course, local server)   %8.1f ms  RSS %6.1f MB\n' "$mo" "$ro"
printf '  Thonny %-29s %8.1f ms  RSS %6.1f MB (window process and backend)\n' "$(dpkg-query -W -f='${Version}' thonny 2>/dev/null)" "$mt" "$rt"
awk -v a="$mo" -v b="$mt" 'BEGIN { printf "  ratio ours / Thonny                  %8.2f\n", a / b }'
