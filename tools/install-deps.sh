#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing; silent when all are there.
#   tools/install-deps.sh           what building, running and testing need
#   tools/install-deps.sh --bench   also the references the benchmarks measure beside the program
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  ecl
  qt6-base-dev libgl-dev libqscintilla2-qt6-dev
  libsodium-dev
  googletest libgtest-dev
  apache2
  xvfb xauth imagemagick fonts-dejavu-core
  # the package: its icons, the checks of its desktop files, and the test in a clean root
  librsvg2-bin desktop-file-utils appstream groff-base lintian debootstrap file x11-utils
)
if [[ ${1:-} == --bench ]]; then
  # references of the benchmarks only (bench/gui-vs-thonny.sh, bench/net/mirror_nothing_new_bench.cpp)
  packages+=(thonny xdotool curl)
fi
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing missing packages: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
