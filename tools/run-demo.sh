#!/usr/bin/env bash
# `make run`: serves the sample course tree (sample/, its course tree in sample/varnix/) with a
# local Apache httpd on 127.0.0.1 and starts the program built in the given build folder against
# it. Apache is stopped when the program ends.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
sample="$here/sample"
empty=""
trust=()
if [[ -d "$sample/varnix" ]]; then
  # The sample course laid out under the current academic year, so the demo opens it on any date.
  empty=$(mktemp -d /tmp/vx-sample-server.XXXXXX)
  chmod a+x "$empty"
  # Built by vx-course build, its library signed with the demo key that only this demo set-up
  # trusts, with two demonstration patches (version 202 and a new message for an unbound
  # variable) signed with the same demo key.
  "$here/tools/build-sample-tree.sh" --with-patches "$empty/root" "$build"
  demo_key=$(tr -d '[:space:]' < "$here/sample/keys/DEMO-ONLY-library.pub")
  trust=(--trust-library-key "$demo_key" --trust-patch-key "$demo_key")
  sample="$empty/root"
else
  echo "run-demo: no sample course tree in $sample/varnix; serving an empty server root" >&2
  empty=$(mktemp -d /tmp/vx-empty-server.XXXXXX)
  mkdir -p "$empty/varnix"
  sample=$empty
fi
# Apache's workers may run as an unprivileged user: the tree must be readable by everyone.
chmod -R a+rX "$sample" 2>/dev/null || true
chmod a+x "$sample"

read -r port state < <("$here/tools/serve-sample.sh" start "$sample")
[[ -n "${state:-}" ]] || { echo "run-demo: the course server did not start" >&2; exit 1; }
trap '"$here/tools/serve-sample.sh" stop "$state"; [[ -z "$empty" ]] || rm -rf "$empty"' EXIT
trap 'exit 130' INT TERM
echo "Course server: http://127.0.0.1:$port/varnix/" >&2
status=0
"$build/bin/varnix" --server "127.0.0.1:$port" "${trust[@]}" "${@:2}" || status=$?
exit $status
