#!/usr/bin/env bash
# Lays the sample course server tree out for serving on any date.
#
#   tools/lay-out-sample.sh TARGET_DIR
#
# Copies sample/ into TARGET_DIR (a new or empty folder; TARGET_DIR/varnix/ becomes the server
# root) and moves the academic years of every courses/ directory so that the newest sample year
# becomes the current academic year (September on: this calendar year, before: the year before)
# and the earlier years keep their distance below it. Years, successor years and start times inside plist.lisp files and the
# metadata lines of course files are moved by the same amount, so the sample course "VX1" of the
# current academic year has started and its predecessor leads to it.
# VX_ACADEMIC_YEAR, when set, is used as the current academic year.
set -euo pipefail
target=${1:?usage: tools/lay-out-sample.sh TARGET_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ -n ${VX_ACADEMIC_YEAR:-} ]]; then
  current=$VX_ACADEMIC_YEAR
else
  current=$(date +%Y)
  (( 10#$(date +%m) >= 9 )) || current=$((current - 1))
fi
[[ $current =~ ^[0-9]{4}$ ]] || { echo "lay-out-sample: bad academic year $current" >&2; exit 1; }

# An earlier layout in the same folder would mix its years with this one's.
if [[ -d $target && -n $(ls -A "$target") ]]; then
  echo "lay-out-sample: $target is not empty" >&2
  exit 1
fi
mkdir -p "$target"
cp -R "$root/sample/." "$target/"

while IFS= read -r -d '' courses; do
  years=()
  for dir in "$courses"/*/; do
    name=$(basename "$dir")
    [[ $name =~ ^[0-9]{4}$ ]] && years+=("$name")
  done
  (( ${#years[@]} > 0 )) || continue
  newest=$(printf '%s\n' "${years[@]}" | sort -n | tail -1)
  shift_years=$((current - newest))
  (( shift_years != 0 )) || continue

  staging="$courses/.lay-out"
  mkdir "$staging"
  for y in "${years[@]}"; do mv "$courses/$y" "$staging/$y"; done
  for y in "${years[@]}"; do mv "$staging/$y" "$courses/$((y + shift_years))"; done
  rmdir "$staging"

  # Years of the sample and start times move with the directories.
  find "$courses" -type f -name '*.lisp' -print0 |
    SAMPLE_YEARS="${years[*]}" SHIFT="$shift_years" NEWEST="$newest" xargs -0 perl -i -pe '
      BEGIN {
        use Time::Local qw(timegm);
        %sample = map { $_ => 1 } split / /, $ENV{SAMPLE_YEARS};
        $shift = $ENV{SHIFT};
        $seconds = timegm(0, 0, 0, 1, 8, $ENV{NEWEST} + $shift) - timegm(0, 0, 0, 1, 8, $ENV{NEWEST});
      }
      my $plist = $ARGV =~ m{/plist\.lisp$};
      if ($plist || $. == 1) {
        s{(:(?:NEXT-COURSE-)?YEAR\s+)(\d{4})\b}{$1 . ($sample{$2} ? $2 + $shift : $2)}gie;
        s{(:START-TIME\s+)(\d+)}{$1 . ($2 + $seconds)}gie if $plist;
      }
      close ARGV if eof;'
done < <(find "$target" -type d -name courses -print0)
