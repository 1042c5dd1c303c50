#!/bin/sh
# The layer check itself: a fixture tree with one include, one Lisp reference and one facade call
# of each kind the check must refuse (and some it must let pass) gives exactly these findings and a
# failing status.
checker=$1
fixture=$2
expected='ide/editor.cpp:3: a window file includes the embedding layer: embedded/value.h
ide/editor.cpp:4: a window file includes the embedding layer: model/internal/handle_value.h
model/language/reader.cpp:2: includes a higher layer: model/courses/course.h
net/progress.h:2: Qt Widgets below the windows: <QDialog>
shell/paths.cpp:3: includes a higher layer: ide/code_editor.h
model/language/conditions.lisp:8: names course-find-language, defined in the courses floor above it
net/mirror.lisp:4: calls %course-directory-files, defined in the courses floor above it
shell/warnings.lisp:11: looks up *VX-CALL-STACK*, defined in the language floor above it
shell/warnings.lisp:5: names model::vx-warning, defined in the language floor above it
shell/warnings.lisp:8: names course-package, defined in the courses floor above it
shell/warnings.lisp:8: names course-package, defined in the courses floor above it
model/evaluator.cpp: calls Lisp LANGUAGE-PACKAGE, which model/facade.lisp does not export'
actual=$(sh "$checker" "$fixture")
status=$?
if [ "$status" -ne 1 ]; then echo "status $status, expected 1"; exit 1; fi
if [ "$actual" != "$expected" ]; then printf 'got:\n%s\nexpected:\n%s\n' "$actual" "$expected"; exit 1; fi
echo "the check refuses exactly the wrong includes, Lisp references and facade calls"
