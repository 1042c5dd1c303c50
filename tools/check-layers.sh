#!/bin/sh
# Checks the layer order of the sources: a file includes only headers of its own or a lower floor
# (embedded < shell < net < model/language < model/courses < model < ide < app); the windows
# (ide/, app/) never include the embedding layer or the model's internals; Qt Widgets stay in
# ide/ and app/. The Lisp files keep the same floors (embedded < shell < net < model/language <
# model/courses < model/*.lisp, the facade): a file names no operator, class or variable that only a
# higher floor defines (a call, #'name, 'name, a package-qualified name, or a FIND-SYMBOL of its
# name); host functions count for the floor whose C++ installs them. The C++ of model/ calls only
# the Lisp names that model/facade.lisp exports. Prints every offending line and exits 1 when there
# is one.
#   tools/check-layers.sh [SOURCE-ROOT]    (default: the src/ folder beside tools/)
root=${1:-$(dirname "$0")/../src}
cd "$root" || exit 2

status=0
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
  END { exit bad }' || status=1

# The Lisp floors.
{ find . -name '*.lisp' | sed 's|^\./||' | sort | sed 's/^/lisp /'
  find . -name '*.cpp' | sed 's|^\./||' | sort | sed 's/^/cpp /'; } | awk '
# Reads a list of "FLOOR FILE" lines; checks Lisp references against the floors of definitions.
function floor_of(path) {
  if (path ~ /^embedded\//) return 0
  if (path ~ /^shell\//) return 1
  if (path ~ /^net\//) return 2
  if (path ~ /^model\/language\//) return 3
  if (path ~ /^model\/courses\//) return 4
  if (path ~ /^model\/[^\/]*$/) return 5
  return -1
}
function floor_name(n) { return n == 0 ? "embedded" : n == 1 ? "shell" : n == 2 ? "net" : n == 3 ? "language" : n == 4 ? "courses" : "facade" }
function define(name, fl, type) {
  name = tolower(name)
  if (!(name in owner) || fl < owner[name]) owner[name] = fl
  if (type) is_type[name] = 1; else is_operator[name] = 1
}
# The text of a Lisp file with comments blanked and strings emptied, newlines kept.
function clean(file,    text, line, out, i, c, n, state, depth) {
  text = ""
  while ((getline line < file) > 0) text = text line "\n"
  close(file)
  out = ""; state = 0; n = length(text); depth = 0
  for (i = 1; i <= n; i++) {
    c = substr(text, i, 1)
    if (state == 0) {
      if (c == ";") state = 1
      else if (c == "\"") { state = 2; out = out "\"" }
      else if (c == "#" && substr(text, i + 1, 1) == "|") { state = 3; depth = 1; i++ }
      else if (c == "#" && substr(text, i + 1, 1) == "\\") { out = out "#\\" substr(text, i + 2, 1); i += 2 }
      else out = out c
    } else if (state == 1) { if (c == "\n") { state = 0; out = out c } }
    else if (state == 2) {
      if (c == "\\") { i++; if (substr(text, i, 1) == "\n") out = out "\n" }
      else if (c == "\"") { state = 0; out = out "\"" }
      else if (c == "\n") out = out c
      else strings = strings c
    } else {
      if (c == "|" && substr(text, i + 1, 1) == "#") { depth--; i++; if (depth == 0) state = 0 }
      else if (c == "#" && substr(text, i + 1, 1) == "|") { depth++; i++ }
      else if (c == "\n") out = out c
    }
  }
  return out
}
BEGIN { sym = "[^][() \t\n\"'\''`,;|#]+" }
{ kind[NR] = $1; path[NR] = $2 }
END {
  # Definitions: Lisp operators defined in a floor'\''s files, and host functions its C++ installs.
  for (k = 1; k <= NR; k++) {
    fl = floor_of(path[k])
    if (kind[k] == "cpp") {
      while ((getline line < path[k]) > 0)
        if (line ~ /define_[a-z_]*\(|\{"%/) while (match(line, /"%?[A-Z][A-Z0-9*%+-]*[A-Z0-9*%-]"/)) {
          name = substr(line, RSTART + 1, RLENGTH - 2); line = substr(line, RSTART + RLENGTH)
          if (name ~ /-|^%/) define(name, fl)
        }
      close(path[k]); continue
    }
    text[k] = clean(path[k])
    raw[k] = ""
    while ((getline line < path[k]) > 0) raw[k] = raw[k] line "\n"
    close(path[k])
    rest = text[k]
    while (match(rest, "\\((defun|defgeneric|defmacro|defvxfun|defclass|define-condition|deftype|defstruct +\\(?) +" sym)) {
      form = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
      type = form ~ /^\((defclass|define-condition|deftype|defstruct)/
      sub(/^\((defun|defgeneric|defmacro|defvxfun|defclass|define-condition|deftype|defstruct +\(?) +/, "", form)
      if (form !~ /^(setf)$/) define(form, fl, type)
    }
    rest = text[k]
    while (match(rest, "\\((defvar|defparameter|defconstant|define-symbol-macro) +" sym)) {
      form = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
      sub(/^\((defvar|defparameter|defconstant|define-symbol-macro) +/, "", form); define(form, fl, 0); is_variable[tolower(form)] = 1
    }
    rest = text[k]
    while (match(rest, ":(reader|accessor|writer) +" sym)) {
      form = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
      sub(/^:(reader|accessor|writer) +/, "", form); define(form, fl)
    }
  }
  for (k = 1; k <= NR; k++) {
    if (kind[k] != "lisp") continue
    fl = floor_of(path[k])
    nlines = split(raw[k], lines, "\n")
    for (ln = 1; ln <= nlines; ln++) {
      rest = lines[ln]
      while (match(rest, /\((find-symbol|intern|find-class) +"[^"]+"/)) {
        token = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
        sub(/^[^"]*"/, "", token); sub(/"$/, "", token); name = tolower(token)
        if ((name in owner) && owner[name] > fl) {
          print path[k] ":" ln ": looks up " token ", defined in the " floor_name(owner[name]) " floor above it"; bad = 1
        }
      }
    }
    nlines = split(text[k], lines, "\n")
    for (ln = 1; ln <= nlines; ln++) {
      rest = lines[ln]
      while (match(rest, "[*][^][() \t\n\"'\''`,;|#]+[*]")) {
        token = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
        name = tolower(token); sub(/^.*::?/, "", name)
        if ((name in is_variable) && owner[name] > fl) {
          print path[k] ":" ln ": uses " token ", defined in the " floor_name(owner[name]) " floor above it"; bad = 1
        }
      }
      rest = lines[ln]; before = ""
      while (match(rest, "(\\(|#'\''|'\'')" sym)) {
        token = substr(rest, RSTART, RLENGTH); before = before substr(rest, 1, RSTART - 1)
        rest = substr(rest, RSTART + RLENGTH)
        how = substr(token, 1, 1) == "(" ? "calls" : "names"
        # A lambda list, a binding or a clause starts with a parenthesis too: not a call.
        binding = how == "calls" && (before ~ /\($/ || before ~ /\((defun|defmacro|defgeneric|defmethod|defvxfun|defvxsop|defvxmacro) +[^ ()]+ +$/ || before ~ /\((lambda|multiple-value-bind|destructuring-bind) +$/)
        before = before token
        sub(/^(\(|#'\''|'\'')/, "", token); name = tolower(token)
        if (binding) continue
        if (how == "calls" && !(name in is_operator)) continue
        qualified = ""
        if (name ~ /::?/) { qualified = name; sub(/::?.*/, "", qualified); sub(/^[^:]*::?/, "", name) }
        if ((name in owner) && owner[name] > fl && qualified !~ /^(utils|embedded|progress|patches|model|language)?$/) continue
        if ((name in owner) && owner[name] > fl) {
          print path[k] ":" ln ": " how " " token ", defined in the " floor_name(owner[name]) " floor above it"; bad = 1
        }
      }
    }
  }
  exit bad
}
' || status=1

# The facade'\''s inventory: what model/*.cpp calls or reads in package MODEL is exported by facade.lisp.
if [ -f model/facade.lisp ]; then
  inventory=$(sed -n "/^(eval-when/,/^ *\"MODEL\"))$/p" model/facade.lisp | sed 's/;.*//' | tr -s ' ()' '\n' |
              grep -v -e "^'*$" -e '^"MODEL"$' -e '^eval-when$' -e '^export$' -e '^:' | tr '[:lower:]' '[:upper:]')
  for file in model/*.cpp; do
    [ -f "$file" ] || continue
    tr '\n' ' ' < "$file" |
      grep -oE '\b(call|call_lisp|call_or_throw|call_items|true_call|symbol)\((\s*"MODEL",)?\s*"[%*A-Z][A-Z0-9*%+-]*"' |
      grep -vE '\((\s*"[A-Z-]+",)?\s*"(MODEL|COMMON-LISP|UTILS|PROGRESS|PATCHES|EMBEDDED|LANGUAGE)"$' |
      sed -E 's/.*"([^"]+)"$/\1/' | sort -u |
      while IFS= read -r name; do
        if ! printf '%s\n' "$inventory" | grep -qxF -- "$name"; then
          echo "$file: calls Lisp $name, which model/facade.lisp does not export"; exit 1
        fi
      done || status=1
  done
fi
exit $status
