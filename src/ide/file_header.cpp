/*
 * Turns an editor's file and read-only reason into one line of text. show_editor reads both from
 * the editor, puts the bare file name in the label, and leaves the full path and the sentence from
 * read_only_reason_text to the tooltip. The label copies this state and does not watch the editor,
 * so show_editor has to be called again when the editor, its file or its reason changes.
 */
#include "ide/file_header.h"

#include <QFileInfo>

#include "ide/code_editor.h"

namespace ide {

QString read_only_reason_text(model::ReadOnlyReason reason) {
  switch (reason) {
    case model::ReadOnlyReason::None: return QString();
    case model::ReadOnlyReason::System:
      return "A file of the course: it is read-only. Your own work goes into a file of your own.";
    case model::ReadOnlyReason::Course: return "The file belongs to another course: it is read-only.";
    case model::ReadOnlyReason::Encoding:
      return "The file is not UTF-8 text: it is read-only, so that nothing of it is lost.";
    case model::ReadOnlyReason::WriteProtected: return "The file is write-protected: it is read-only.";
    case model::ReadOnlyReason::Unreadable: return "The file could not be read whole: it is read-only.";
  }
  return QString();
}

FileHeader::FileHeader(QWidget* parent) : QLabel(parent) {
  setObjectName("file-header");
  setAccessibleName("Open file");
  setTextFormat(Qt::PlainText);  // a file name is never markup
  setContentsMargins(6, 2, 6, 2);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  // There is no file to name yet; show_editor makes the label visible.
  hide();
}

void FileHeader::show_editor(const CodeEditor* editor) {
  if (!editor || editor->file().isEmpty()) {
    clear();
    hide();
    return;
  }
  const QString name = QFileInfo(editor->file()).fileName();
  const model::ReadOnlyReason reason = editor->read_only_reason();
  setText(reason == model::ReadOnlyReason::None ? name : name + QString::fromUtf8(" \u2014 read-only"));
  setToolTip(reason == model::ReadOnlyReason::None ? editor->file()
                                                   : editor->file() + "\n" + read_only_reason_text(reason));
  // For None the text is empty, which clears the description left by a locked file shown before.
  setAccessibleDescription(read_only_reason_text(reason));
  show();
}

}  // namespace ide
