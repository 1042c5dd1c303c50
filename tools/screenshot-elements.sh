#!/usr/bin/env bash
# A screenshot of the main window with the language-elements panel describing the operator being
# typed in the listener, in the light or dark theme. Run it under Xvfb:
#   xvfb-run -a -s '-screen 0 1400x900x24' tools/screenshot-elements.sh light|dark OUT.png [build]
set -u
theme=${1:?light or dark}
out=${2:?output png}
build=${3:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
# A first run mirrors the course and writes the preference file; the theme goes into it.
timeout 60 tools/run-demo.sh "$build" --quit-after-input --listener-input 1 >/dev/null 2>&1
if [[ $theme == dark ]]; then
  ini=$(find "$home" -name 2.0.ini | head -1)
  sed -i 's/^\[CL-USER\]$/[CL-USER]\nAppearance\\Theme=:DARK/' "$ini"
fi
tools/run-demo.sh "$build" --listener-input '(twice 21)' --listener-input '(list-length* (list 1 2 3))' \
  --listener-input '(twice ' >/dev/null 2>&1 &
demo=$!
sleep 7
import -window root "$out"
program=$(pgrep -P "$demo" -x varnix)
[[ -n "$program" ]] && kill "$program"
wait "$demo"
