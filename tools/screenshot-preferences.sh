#!/usr/bin/env bash
# Screenshots of the preferences window's three tabs over the main window, in the light or dark
# theme, opened through the File menu as a student opens it. Run under Xvfb with a window manager:
#   DISPLAY=:N tools/screenshot-preferences.sh light|dark OUT-PREFIX [build]
# writes OUT-PREFIX-appearance.png, -time-machine.png and -user-directory.png.
set -u
theme=${1:?light or dark}
out=${2:?output prefix}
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
tools/run-demo.sh "$build" >/dev/null 2>&1 &
demo=$!
sleep 8
window=$(xdotool search --name "Lecture" | head -1)
xdotool windowactivate --sync "$window"
# The menu bar by the keyboard: Alt, the File menu, up past Exit to Settings...
xdotool key alt; sleep 0.3; xdotool key Return; sleep 0.5; xdotool key Up Up Return
sleep 3
import -window root "$out-appearance.png"
for tab in time-machine user-directory; do
  xdotool key ctrl+Tab; sleep 1
  import -window root "$out-$tab.png"
done
xdotool key Escape
program=$(pgrep -P "$demo" -x varnix)
[[ -n "$program" ]] && kill "$program"
wait "$demo"
