#!/usr/bin/env bash
# A real course server on 127.0.0.1: Apache httpd with table-form directory listings, started from a
# configuration generated into a temporary folder. Used by the demo and the tests.
#
#   serve-sample.sh start DOCROOT   starts it in the background; prints "PORT STATE-DIR" on one line
#   serve-sample.sh stop STATE-DIR  stops it and removes the state folder
#   serve-sample.sh run DOCROOT     runs it in the foreground until interrupted
#
# DOCROOT is the folder served as "/" (the course tree lies in its "varnix/" folder).
set -euo pipefail

modules=/usr/lib/apache2/modules
httpd=/usr/sbin/apache2

die() { echo "serve-sample.sh: $*" >&2; exit 1; }

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A module is either compiled into the server or loaded from the modules folder.
load_module() {
  local name=$1 file=$2
  if "$httpd" -l | grep -q "^ *$file.c$"; then return; fi
  [[ -f "$modules/$file.so" ]] || die "Apache module $file not found in $modules"
  echo "LoadModule ${name}_module $modules/$file.so"
}

write_config() {
  local docroot=$1 state=$2 port=$3
  {
    load_module mpm_event mod_mpm_event
    load_module authz_core mod_authz_core
    load_module mime mod_mime
    load_module dir mod_dir
    load_module autoindex mod_autoindex
    load_module unixd mod_unixd
    cat <<EOF
ServerRoot "$state"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile "$state/httpd.pid"
ErrorLog "$state/error.log"
LogLevel warn
DefaultRuntimeDir "$state"
Mutex file:$state default
StartServers 1
ServerLimit 1
ThreadsPerChild 16
MaxRequestWorkers 16
KeepAlive Off
Timeout 30
TypesConfig /etc/mime.types
AddDefaultCharset UTF-8
DocumentRoot "$docroot"
<Directory />
  Options None
  AllowOverride None
  Require all denied
</Directory>
<Directory "$docroot">
  Options Indexes
  AllowOverride None
  Require all granted
  DirectoryIndex disabled
  IndexOptions HTMLTable FancyIndexing NameWidth=* SuppressDescription SuppressHTMLPreamble Charset=UTF-8 VersionSort
  IndexOrderDefault Ascending Name
</Directory>
EOF
    if [[ $(id -u) -eq 0 ]]; then
      echo "User www-data"
      echo "Group www-data"
    fi
  } >"$state/httpd.conf"
}

start() {
  local docroot mode=$2
  docroot=$(cd "$1" && pwd) || die "no such folder: $1"
  [[ -x "$httpd" ]] || die "Apache httpd is not installed (apt-get install apache2)"
  local state
  state=$(mktemp -d /tmp/vx-httpd.XXXXXX)
  chmod 755 "$state"
  local attempt port
  for attempt in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    port_free "$port" || continue
    write_config "$docroot" "$state" "$port"
    if [[ $mode == run ]]; then
      echo "Serving $docroot on http://127.0.0.1:$port/ (Ctrl-C stops it)" >&2
      trap 'rm -rf "$state"' EXIT
      "$httpd" -f "$state/httpd.conf" -DFOREGROUND
      return
    fi
    if "$httpd" -f "$state/httpd.conf" -k start 2>>"$state/start.log"; then
      local i
      for i in $(seq 1 100); do
        if answers "$port" && [[ -s "$state/httpd.pid" ]]; then
          echo "$port $state"
          return 0
        fi
        sleep 0.05
      done
    fi
    stop "$state" keep
  done
  cat "$state"/*.log >&2 2>/dev/null || true
  rm -rf "$state"
  die "could not start Apache httpd"
}

stop() {
  local state=$1
  [[ -d "$state" && "$state" == /tmp/vx-httpd.* ]] || die "not a server state folder: $state"
  if [[ -s "$state/httpd.pid" ]]; then
    local pid
    pid=$(cat "$state/httpd.pid")
    kill -TERM "$pid" 2>/dev/null || true
    local i
    for i in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$state/httpd.pid"
  [[ ${2:-} == keep ]] || rm -rf "$state"
}

case ${1:-} in
  start) [[ $# -eq 2 ]] || die "usage: serve-sample.sh start DOCROOT"; start "$2" start ;;
  run) [[ $# -eq 2 ]] || die "usage: serve-sample.sh run DOCROOT"; start "$2" run ;;
  stop) [[ $# -eq 2 ]] || die "usage: serve-sample.sh stop STATE-DIR"; stop "$2" ;;
  *) die "usage: serve-sample.sh start|run DOCROOT | stop STATE-DIR" ;;
esac
