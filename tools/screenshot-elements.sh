#!/usr/bin/env bash
# A screenshot of the main window with the language-elements panel describing the operator being
# typed in the listener, in the light or dark theme. Run it under Xvfb:
#   xvfb-run -a -s '-screen 0 1400x900x24' tools/screenshot-elements.sh light|dark OUT.png [build]
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/screenshot-listener.sh" "${1:?light or dark}" "${2:?output png}" "${3:-build}" \
  '(twice 21)' '(list-length* (list 1 2 3))' '(twice '
