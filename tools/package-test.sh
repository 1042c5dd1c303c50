#!/usr/bin/env bash
# The Debian package on a clean Debian 12: checks the package file (lintian, nothing of the build
# machine inside), installs it with apt into a fresh root made by debootstrap, and there runs
# varnix-cli --version, varnix-cli against the sample course served on 127.0.0.1, and the window
# started from the installed desktop entry's Exec line under Xvfb; then purges the package and
# finds nothing of it left.
#
#   tools/package-test.sh [--skip-unless-ready] PACKAGE_BUILD_DIR DEVELOPMENT_BUILD_DIR
#
# PACKAGE_BUILD_DIR holds the varnix_*.deb of `make package`; DEVELOPMENT_BUILD_DIR the sample
# course's compiled library (signed with the demo key, which only this test trusts, on the command
# line). Needs root (debootstrap, chroot, mounts). The pristine root and the downloaded packages
# are kept in VX_PACKAGE_TEST_CACHE (default /var/cache/vx-varnix-package-test) between runs.
# With --skip-unless-ready (the suite's way) it ends with status 77, "skipped", when it is not root
# or the package was not built.
set -euo pipefail
usage="usage: package-test.sh [--skip-unless-ready] PACKAGE_BUILD_DIR DEVELOPMENT_BUILD_DIR"
if [[ ${1:-} == --skip-unless-ready ]]; then
  shift
  if [[ $(id -u) -ne 0 ]]; then echo "package test skipped: it needs root"; exit 77; fi
  if [[ -z ${1:-} ]] || ! compgen -G "$1/varnix_*.deb" > /dev/null; then
    echo "package test skipped: no package in \"${1:-}\" (make test builds it with make package)"; exit 77
  fi
fi
package_build=$(cd "${1:?$usage}" && pwd)
dev_build=$(cd "${2:?$usage}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${VX_PACKAGE_TEST_CACHE:-/var/cache/vx-varnix-package-test}
suite=bookworm
failures=0

step() { printf '\n== %s\n' "$*"; }
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
die() { echo "package-test: $*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || die "needs root (debootstrap, chroot and mounts)"
shopt -s nullglob
debs=("$package_build"/varnix_*.deb)
[[ ${#debs[@]} -eq 1 ]] || die "expected one varnix_*.deb in $package_build (make package)"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)

work=$(mktemp -d /var/tmp/vx-package-test.XXXXXX)
chmod a+x "$work"  # Apache's workers read the served course below it
root=$work/root
mounted=()
server_state=""
xvfb_pid=""
cleanup() {
  [[ -z "$xvfb_pid" ]] || kill "$xvfb_pid" 2>/dev/null || true
  [[ -z "$server_state" ]] || "$here/tools/serve-sample.sh" stop "$server_state" || true
  local still=""
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
    if mountpoint -q "${mounted[i]}"; then still="${mounted[i]}"; fi
  done
  # A mount left in place (the cached downloads are one) must not be emptied with the root.
  if [[ -n "$still" ]]; then echo "package-test: $still is still mounted; $work kept" >&2; else rm -rf --one-file-system "$work"; fi
}
trap cleanup EXIT

step "the package file: $(basename "$deb")"
dpkg-deb -I "$deb" | sed -n '/^ Package:/,$p'
step "lintian"
lintian --info --display-info --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"

step "nothing of the build machine in the installed files"
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
while IFS= read -r -d '' f; do
  file -b "$f" | grep -q '^ELF' || continue
  if readelf -d "$f" | grep -Eq 'R(UN)?PATH'; then fail "$f has an RPATH/RUNPATH: $(readelf -d "$f" | grep -E 'R(UN)?PATH')"; fi
  for path in "$here" "$package_build" "$dev_build"; do
    if strings -a "$f" | grep -qF "$path"; then fail "${f#"$unpacked"} names $path: $(strings -a "$f" | grep -F "$path" | head -3)"; fi
  done
done < <(find "$unpacked" -type f -print0)
if grep -rlF -e "$here" -e "$package_build" "$unpacked"; then fail "files above name the build tree"; fi
if find "$unpacked" | grep -Ei 'demo|sample|\.key$|\.pub$'; then fail "the demo key or the sample course is in the package"; fi
demo_key=$(tr -d '[:space:]' < "$here/sample/keys/DEMO-ONLY-library.pub")
if grep -rlF "$demo_key" "$unpacked"; then fail "the package trusts the demo key"; fi

step "a clean Debian 12 root (debootstrap, kept in $cache)"
mkdir -p "$cache"
exec 9> "$cache/lock"
flock 9  # one run at a time makes the cached root and downloads its packages
# The machine's own Debian mirror: the first "deb" or "URIs:" source ending in /debian.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
         awk '($1 == "deb" || $1 == "URIs:") { for (i = 2; i <= NF; i++) if ($i ~ /^https?:\/\/.*\/debian\/?$/) { print $i; exit } }' || true)
[[ -n "$mirror" ]] || die "no Debian mirror found in /etc/apt/sources.list*"
mkdir -p "$cache/archives/partial"
pristine=$cache/$suite-minbase.tar
if [[ ! -f "$pristine" ]]; then
  rm -rf "$cache/make-root"
  debootstrap --variant=minbase "$suite" "$cache/make-root" "$mirror" > "$cache/debootstrap.log" 2>&1 ||
    { tail -20 "$cache/debootstrap.log" >&2; die "debootstrap failed"; }
  tar -C "$cache/make-root" -cf "$pristine.new" . && mv "$pristine.new" "$pristine"
  rm -rf "$cache/make-root"
fi
mkdir -p "$root"
tar -C "$root" -xf "$pristine"
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d" && chmod +x "$root/usr/sbin/policy-rc.d"
mount_into() { mount "$@" && mounted+=("${*: -1}"); }
mount_into -t proc proc "$root/proc"
mount_into --bind /dev "$root/dev"
mount_into --bind "$cache/archives" "$root/var/cache/apt/archives"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
as_student() { chroot --userspec=student:student "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/student LANG=C.UTF-8 "$@"; }
in_root useradd --create-home student
find "$root" -xdev -path "$root/proc" -prune -o -print | sed "s|^$root||" | sort > "$work/files-before"

step "apt-get install ./$(basename "$deb") in the root"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$deb")" > "$work/install.log" 2>&1 ||
  { tail -30 "$work/install.log" >&2; die "the package did not install"; }
in_root dpkg -L varnix | sort > "$work/package-files"
for cmd in varnix varnix-cli vx-sign-library vx-make-teacher-file vx-course; do
  [[ -x "$root/usr/bin/$cmd" ]] || fail "/usr/bin/$cmd is not installed"
done

step "every installed command: its libraries and --version"
for path in $(grep '^/usr/bin/' "$work/package-files"); do
  cmd=$(basename "$path")
  if in_root ldd "$path" | grep 'not found'; then fail "$cmd misses libraries in the root"; fi
  out=$(as_student "$cmd" --version) || fail "$cmd --version failed"
  echo "$out" | head -1
  [[ $(head -1 <<< "$out") == "$cmd (VX Varnix) $version" ]] || fail "$cmd --version does not say $version"
done

step "varnix-cli against the sample course served on 127.0.0.1"
served=$work/served
"$here/tools/build-sample-tree.sh" "$served" "$dev_build" > /dev/null
chmod -R a+rX "$served"
read -r port server_state < <("$here/tools/serve-sample.sh" start "$served")
out=$(as_student varnix-cli --server "127.0.0.1:$port" --trust-library-key "$demo_key" --eval '(twice 21)' 2> "$work/cli.err") ||
  { cat "$work/cli.err" >&2; fail "varnix-cli against the sample course failed"; }
echo "(twice 21) => $out"
[[ "$out" == "42" ]] || { cat "$work/cli.err" >&2; fail "(twice 21) gave \"$out\", not 42"; }

step "varnix-cli with the build setting's course server, which does not answer"
if (exec 3<> /dev/tcp/127.0.0.1/80) 2> /dev/null; then
  echo "skipped: something answers on port 80 of this machine"
else
  out=$(as_student varnix-cli --trust-library-key "$demo_key" --eval '(twice 21)' 2> "$work/offline.err") ||
    fail "varnix-cli offline failed: $(cat "$work/offline.err")"
  grep -F "Network error. Switching to Offline." "$work/offline.err" || fail "no offline warning: $(cat "$work/offline.err")"
  echo "(twice 21) => $out (the copy mirrored above)"
  [[ "$out" == "42" ]] || fail "offline (twice 21) gave \"$out\""
fi

step "the window from the desktop entry's Exec line under Xvfb"
entry=$(find "$root/usr/share/applications" -name '*.desktop' | head -1)
[[ -n "$entry" ]] || fail "no desktop entry installed"
exec_line=$(sed -n 's/^Exec=//p' "$entry" | sed -E 's/ *%[fFuUick]//g')
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
echo "Exec=$exec_line  StartupWMClass=$wm_class"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 60); do [[ -s "$work/display" ]] && break; sleep 0.5; done
display=$(tr -d '[:space:]' < "$work/display")
[[ -n "$display" ]] || die "Xvfb did not start"
export DISPLAY=":$display"
# shellcheck disable=SC2086  # the Exec line is split into words as a desktop would
as_student DISPLAY="$DISPLAY" XDG_RUNTIME_DIR=/tmp $exec_line > "$work/window.log" 2>&1 &
window_pid=$!
main_window=""
for _ in $(seq 1 120); do
  # The program's windows carry its WM_CLASS; the main one is the large one (not a message box).
  main_window=$(xwininfo -root -tree 2>/dev/null | grep -F '("varnix" ' |
                awk '{ if (match($0, /[0-9]+x[0-9]+\+/)) { split(substr($0, RSTART), g, "x"); if (g[1] >= 640) { print $1; exit } } }' || true)
  [[ -n "$main_window" ]] && break
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.5
done
if [[ -z "$main_window" ]]; then
  cat "$work/window.log" >&2
  fail "no main window appeared"
else
  sleep 2
  xwininfo -root -tree | grep -F '("varnix" '
  xprop -id "$main_window" WM_CLASS
  xprop -id "$main_window" WM_CLASS | grep -qF "\"$wm_class\"" || fail "WM_CLASS does not name $wm_class of the desktop entry"
  if [[ -n "${VX_PACKAGE_TEST_SCREENSHOT:-}" ]]; then import -window root "$VX_PACKAGE_TEST_SCREENSHOT"; fi
fi
# chroot and env exec the program: the process started is the window program itself.
kill "$window_pid" 2>/dev/null || true
wait "$window_pid" 2>/dev/null || true

step "apt-get purge varnix"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq varnix > "$work/purge.log" 2>&1 ||
  { cat "$work/purge.log" >&2; fail "the package did not purge"; }
if in_root dpkg -s varnix > /dev/null 2>&1; then fail "dpkg still knows varnix"; fi
while IFS= read -r f; do
  # A directory the root had before, or that another installed package owns, was shared.
  [[ -d "$root$f" ]] && { grep -qxF "$f" "$work/files-before" || in_root dpkg-query -S "$f" > /dev/null 2>&1; } && continue
  [[ -e "$root$f" || -L "$root$f" ]] && fail "left behind: $f"
done < "$work/package-files"
if find "$root/usr" "$root/etc" "$root/var/lib" "$root/opt" -xdev -iname '*varnix*' | grep .; then
  fail "files named after the package are left"
fi

echo
if ((failures)); then echo "package test: $failures failed"; exit 1; fi
echo "package test: passed"
