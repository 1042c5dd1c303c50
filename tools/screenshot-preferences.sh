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
source tools/screenshot-home.sh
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
