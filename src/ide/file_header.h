#pragma once
// The line above the editors that names the file on screen and says when it cannot be changed
// and why, so a student who types into a lecture file knows at once that it is locked.
#include <QLabel>

#include "model/course_files.h"

namespace ide {

class CodeEditor;

// Why a file is read-only, in a sentence for the student; "" when it is not.
QString read_only_reason_text(model::ReadOnlyReason reason);

class FileHeader : public QLabel {
  Q_OBJECT

 public:
  explicit FileHeader(QWidget* parent = nullptr);
  // The editor's file and state, or nothing for none.
  void show_editor(const CodeEditor* editor);
};

}  // namespace ide
