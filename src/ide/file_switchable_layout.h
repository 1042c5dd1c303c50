#pragma once
// FILE-SWITCHABLE-LAYOUT: the open course files, one code editor each, in the order opened; one is
// visible. A file is open at most once: opening it again selects it.
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <vector>

#include "model/course_files.h"
#include "model/evaluation.h"
#include "model/listener_backend.h"

namespace ide {

class CodeEditor;

class FileSwitchableLayout : public QStackedWidget {
  Q_OBJECT

 public:
  explicit FileSwitchableLayout(model::ListenerBackend& backend, QWidget* parent = nullptr);

  // SET-FILE-SWITCHABLE-LAYOUT-FILES: closes the present editors and opens the files that exist.
  void set_files(const QStringList& files, bool select_last = true);
  // FILE-SWITCHABLE-LAYOUT-ADD-FILE: selects the file when open, else opens it last and selects it.
  CodeEditor* add_file(const QString& path);
  // FILE-SWITCHABLE-LAYOUT-SELECT-FILE: the file's editor, made visible; none when not open.
  CodeEditor* select_file(const QString& path);
  // FILE-SWITCHABLE-LAYOUT-FILE-CHILD: the editor of the file's true name.
  CodeEditor* file_child(const QString& path) const;
  CodeEditor* current_editor() const;
  QString current_file() const;
  QStringList files() const;
  std::vector<CodeEditor*> editors() const;
  // FILE-SWITCHABLE-LAYOUT-CLOSING: each editor saves if changed and detaches its locations.
  void closing();
  // SET-EDITOR-FONT.
  void set_editor_font(const QFont& font);
  // FIND-SOURCE: for a source of type "lisp", open or select the file and select the definition.
  bool find_source(const QString& source, const std::string& element);
  // Saves every editor with unsaved changes; false when one of them could not be saved.
  bool save_all();

  // The listener-write callback given to every editor.
  void set_listener_write(model::OutputSink sink);

  // The file's true name, as files are compared.
  static QString truename(const QString& path);

 Q_SIGNALS:
  void switched(ide::CodeEditor* editor);  // SWITCH-CALLBACK
  void focus_changed(ide::CodeEditor* editor, bool gained);
  void current_symbol(ide::CodeEditor* editor, const QString& symbol, bool operatorp);
  void edited(ide::CodeEditor* editor);
  void selection_text_changed(ide::CodeEditor* editor);
  void file_renamed(ide::CodeEditor* editor, const QString& file);  // saved under a new name
  void typed_while_read_only(ide::CodeEditor* editor);

 private:
  CodeEditor* make_child(const QString& file);
  // FILE-SWITCHABLE-LAYOUT-CHECK-NEW-FILES: the warning for new editors that cannot be used.
  void check_new_files(const std::vector<CodeEditor*>& editors);
  void select(CodeEditor* editor);

  model::ListenerBackend& backend_;
  model::OutputSink listener_write_;
};

// The warning for newly opened files given their (read-only, cannot-compile) reasons, or "".
std::string opened_files_warning(const std::vector<std::pair<model::ReadOnlyReason, model::CannotCompileReason>>& reasons);

}  // namespace ide
