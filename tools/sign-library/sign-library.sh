#!/usr/bin/env bash
# Compiles and signs a course library for course authors.
#
#   tools/sign-library/sign-library.sh keygen SECRET_KEY_FILE PUBLIC_KEY_FILE
#   tools/sign-library/sign-library.sh compile --key SECRET_KEY_FILE --output-dir DIR SOURCE.lisp...
#   tools/sign-library/sign-library.sh sign --key SECRET_KEY_FILE LIBRARY.wlib06...
#
# Uses build/bin/vx-sign-library (VX_BUILD_DIR overrides the build folder; it is built when
# missing). Sources are compiled in the order given: put the file that defines the library's
# package first (libraries also load in name order).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
tool="$build/bin/vx-sign-library"
if [[ ! -x $tool ]]; then
  cmake --build "$build" --target vx-sign-library >&2
fi
exec "$tool" "$@"
