# Sourced by the start-up benchmarks: lays the sample course out in a fresh work folder, serves it
# on a local Apache and sets `work`, `port`, `key` (the demo library key) and `home` (a private home
# in the work folder, exported with its XDG folders); the server stops and the folder goes at exit.
#   sample_server NAME BUILD-FOLDER   (NAME prefixes the work folder and the messages)
sample_server() {
  local name=$1 build=$2 root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  work=$(mktemp -d "/tmp/vx-$name.XXXXXX")
  sample_server_state=""
  trap '[[ -z "$sample_server_state" ]] || "'"$root"'/tools/serve-sample.sh" stop "$sample_server_state"; rm -rf "$work"' EXIT
  chmod a+x "$work"
  "$root/tools/build-sample-tree.sh" "$work/root" "$build" >/dev/null
  chmod -R a+rX "$work/root"
  read -r port sample_server_state < <("$root/tools/serve-sample.sh" start "$work/root")
  [[ -n "$sample_server_state" ]] || { echo "$name: the course server did not start" >&2; exit 1; }
  key=$(tr -d '[:space:]' < "$root/sample/keys/DEMO-ONLY-library.pub")
  home="$work/home"
  mkdir -p "$home"
  export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
}
