#!/usr/bin/env bash
# A screenshot of the main window with evaluations, an error and warnings (a deep recursion extends
# the stack) in the listener, in the light or
# dark theme, for looking at the colours and layout. Run it under Xvfb:
#   xvfb-run -a -s '-screen 0 1400x900x24' tools/screenshot-listener.sh light|dark OUT.png [build] [INPUT...]
# Given INPUTs, those are typed into the listener instead.
set -u
theme=${1:?light or dark}
out=${2:?output png}
build=${3:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source tools/screenshot-home.sh
shift $(( $# < 3 ? $# : 3 ))
inputs=("$@")
if (( ${#inputs[@]} == 0 )); then
  inputs=('(+ 1 2)' '(list (twice 4) (length (list 1 2 3)))' '(car 5)'
          '(defun deep (n) (if (= n 0) 0 (+ 1 (deep (- n 1)))))' '(deep 30000)' '(+ 1')
fi
args=()
for input in "${inputs[@]}"; do args+=(--listener-input "$input"); done
tools/run-demo.sh "$build" "${args[@]}" >/dev/null 2>&1 &
demo=$!
sleep 7
import -window root "$out"
program=$(pgrep -P "$demo" -x varnix)
[[ -n "$program" ]] && kill "$program"
wait "$demo"
