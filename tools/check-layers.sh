#!/bin/sh
# Checks the layer order of the sources: a file includes only headers of its own or a lower floor
# (embedded < shell < net < model/language < model/courses < model < ide < app); the windows
# (ide/, app/) never include the embedding layer or the model's internals; Qt Widgets stay in
# ide/ and app/. Prints every offending line and exits 1 when there is one.
#   tools/check-layers.sh [SOURCE-ROOT]    (default: the src/ folder beside tools/)
root=${1:-$(dirname "$0")/../src}
cd "$root" || exit 2

find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) | sed 's|^\./||' | sort |
while IFS= read -r file; do
  grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" | sed "s|^|$file:|"
done | awk -F: '
  function floor_of(path) {
    if (path ~ /^embedded\//) return 0
    if (path ~ /^shell\//) return 1
    if (path ~ /^net\//) return 2
    if (path ~ /^model\/language\//) return 3
    if (path ~ /^model\/courses\//) return 4
    if (path ~ /^model\//) return 5
    if (path ~ /^ide\//) return 6
    if (path ~ /^app\//) return 7
    return -1
  }
  {
    file = $1; line = $2; text = $0; sub(/^[^:]*:[^:]*:/, "", text)
    from = floor_of(file)
    if (from < 0) next
    if (match(text, /"[^"]+"/)) {
      target = substr(text, RSTART + 1, RLENGTH - 2)
      to = floor_of(target)
      if (to > from) { print file ":" line ": includes a higher layer: " target; bad = 1 }
      else if (from >= 6 && (target ~ /^embedded\// || target ~ /^model\/internal\//)) {
        print file ":" line ": a window file includes the embedding layer: " target; bad = 1
      }
    } else if (from < 6 && match(text, /<Q(Application|Widget|Dialog|MessageBox|PushButton|Label|MainWindow|Menu|Action|LineEdit|TextEdit|PlainTextEdit|BoxLayout|HBoxLayout|VBoxLayout|GridLayout|FormLayout|Style|Splitter|ToolBar|TreeView|ListView|TableView|ComboBox|CheckBox|RadioButton|SpinBox|Frame|ProgressBar|StackedWidget|TabWidget|ScrollArea|FileDialog|Shortcut|tWidgets\/[^>]*)>/)) {
      print file ":" line ": Qt Widgets below the windows: " substr(text, RSTART, RLENGTH); bad = 1
    }
  }
  END { exit bad }'
