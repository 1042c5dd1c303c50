#!/usr/bin/env bash
# What `cmake --install` puts on a computer, installed into a temporary prefix: exactly the
# commands, each answering --version and --help and having a manual page that documents every
# option its --help names; a valid desktop entry whose Exec, Icon and window class fit the
# program; valid AppStream metadata of the same id; the icon in every hicolor size it claims.
#
#   installed_files_test.sh BUILD_DIR VERSION APPLICATION_ID WINDOW_CLASS COMMAND...
set -uo pipefail
build=$1 version=$2 id=$3 window_class=$4
shift 4
commands=("$@")
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

prefix=$(mktemp -d /tmp/vx-installed.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr" > /dev/null || { echo "FAILED: cmake --install"; exit 1; }
usr=$prefix/usr

# The commands: exactly the listed ones, with --version, --help and a manual page of their options.
installed=$(ls "$usr/bin" | sort | tr '\n' ' ')
expected=$(printf '%s\n' "${commands[@]}" | sort | tr '\n' ' ')
[[ "$installed" == "$expected" ]] || fail "bin/ holds \"$installed\", not \"$expected\""
for cmd in "${commands[@]}"; do
  out=$(QT_QPA_PLATFORM=offscreen "$usr/bin/$cmd" --version 2>&1) || fail "$cmd --version exits with $?"
  [[ "$(head -1 <<< "$out")" == "$cmd (VX Varnix) $version" ]] || fail "$cmd --version says \"$(head -1 <<< "$out")\""
  help=$(QT_QPA_PLATFORM=offscreen "$usr/bin/$cmd" --help 2> /dev/null) || fail "$cmd --help exits with $?"
  [[ -n "$help" ]] || fail "$cmd --help prints nothing"
  if [[ "$cmd" == varnix-cli ]]; then help+=$(QT_QPA_PLATFORM=offscreen "$usr/bin/$cmd" --test-solutions --help 2> /dev/null); fi
  page="$usr/share/man/man1/$cmd.1.gz"
  if [[ ! -f "$page" ]]; then fail "$cmd has no manual page"; continue; fi
  text=$(zcat "$page")
  for option in $(grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' <<< "$help" | tr -d ' ,' | sort -u); do
    escaped=${option//-/\\-}
    grep -qF -- "$escaped" <<< "$text" || fail "the manual page of $cmd does not document $option"
  done
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
  [[ -z "$warnings" ]] || fail "groff warns about the page of $cmd: $warnings"
done

# The desktop entry and the AppStream metadata, by the validators the desktops use.
entry="$usr/share/applications/$id.desktop"
metainfo="$usr/share/metainfo/$id.metainfo.xml"
[[ -f "$entry" ]] || fail "no desktop entry $id.desktop"
[[ -f "$metainfo" ]] || fail "no AppStream metadata $id.metainfo.xml"
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
if grep -E 'error:|warning:' <<< "$out"; then fail "desktop-file-validate complains"; fi
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
if grep -E '^[EWIP]:' <<< "$out"; then fail "appstreamcli validate complains"; fi
value() { sed -n "s/^$1=//p" "$entry"; }
exec_command=$(value Exec | awk '{print $1}')
[[ -x "$usr/bin/$exec_command" ]] || fail "Exec names $exec_command, which is not installed"
[[ "$(value Icon)" == "$id" ]] || fail "Icon is \"$(value Icon)\", not $id"
[[ "$(value StartupWMClass)" == "$window_class" ]] || fail "StartupWMClass is not the window class $window_class"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metadata launches another desktop id"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"

# The icon: the SVG and each PNG of the size its folder says.
[[ -f "$usr/share/icons/hicolor/scalable/apps/$id.svg" ]] || fail "no scalable icon"
pngs=("$usr"/share/icons/hicolor/*x*/apps/"$id".png)
((${#pngs[@]} >= 5)) || fail "only ${#pngs[@]} PNG sizes of the icon"
for png in "${pngs[@]}"; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file -b "$png" | grep -q "PNG image data, ${size/x/ x }," || fail "$png is not $size: $(file -b "$png")"
done

# Nothing of the sample course or its demo key.
if find "$usr" | grep -Ei 'sample|demo|\.key$|\.pub$'; then fail "the sample course or the demo key is installed"; fi

if ((failures)); then echo "$failures failed"; exit 1; fi
echo "installed files: all checks passed"
