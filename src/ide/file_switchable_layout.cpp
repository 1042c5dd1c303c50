/*
 * Keeps one editor for each open file as a page of a stack. The stack itself is the list of open
 * files: editors() reads it afresh, and lookups, saving and fonts go through that. set_files
 * replaces the whole set, while add_file opens one file or selects its existing editor. Both name
 * files through truename, which lets file_child find an open file by comparing strings. Editors
 * just opened go to check_new_files, which gives at most one warning for the batch.
 */
#include "ide/file_switchable_layout.h"

#include <QFileInfo>

#include "ide/code_editor.h"
#include "shell/user_warning.h"

namespace ide {

// For a single file the course is tested first, so it wins over an unknown language. For several,
// one affected file is enough for the general sentence, given once. An empty list gives an empty
// text, which means no warning.
std::string opened_files_warning(const std::vector<std::pair<model::ReadOnlyReason, model::CannotCompileReason>>& reasons) {
  const bool one = reasons.size() == 1;
  if (one && reasons[0].first == model::ReadOnlyReason::Course)
    return "The file belongs to another course and cannot be edited or evaluated. ";
  if (one && reasons[0].second == model::CannotCompileReason::Language)
    return "Language of the file is unknown, the file cannot be evaluated. ";
  if (!one) {
    for (const auto& [read_only, cannot_compile] : reasons)
      if (read_only == model::ReadOnlyReason::Course || cannot_compile == model::CannotCompileReason::Language ||
          cannot_compile == model::CannotCompileReason::Course)
        return "One or more of the files cannot be edited or evaluated because they use unknown language or belong to another course. ";
  }
  return {};
}

FileSwitchableLayout::FileSwitchableLayout(model::ListenerBackend& backend, QWidget* parent)
    : QStackedWidget(parent), backend_(backend) {
  setObjectName("file-panes");
  setAccessibleName("Code editors");
  setFrameShape(QFrame::NoFrame);
}

QString FileSwitchableLayout::truename(const QString& path) {
  // canonicalFilePath resolves links, so two routes to one file get one name. It is empty for a
  // file that does not exist, and the absolute path stands in.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

void FileSwitchableLayout::set_listener_write(model::OutputSink sink) {
  listener_write_ = sink;
  for (CodeEditor* e : editors()) e->set_listener_write(sink);
}

CodeEditor* FileSwitchableLayout::make_child(const QString& file) {
  auto* editor = new CodeEditor(backend_);
  // The sink is looked up at each call, so an editor made before set_listener_write still reaches
  // the later one. Output that arrives while no sink is set is dropped.
  editor->set_listener_write([this](const model::OutputItem& item) {
    if (listener_write_) listener_write_(item);
  });
  // The file is set before the signals are connected, so nothing emitted while it is being set is
  // forwarded.
  editor->set_file(file);
  editor->set_name_taken([this, editor](const QString& path) {
    const CodeEditor* holder = file_child(path);
    // An editor's own file does not count as taken, so it may keep its name.
    return holder && holder != editor;
  });
  connect(editor, &CodeEditor::focus_changed, this, &FileSwitchableLayout::focus_changed);
  connect(editor, &CodeEditor::current_symbol, this, &FileSwitchableLayout::current_symbol);
  connect(editor, &CodeEditor::edited, this, &FileSwitchableLayout::edited);
  connect(editor, &CodeEditor::selection_text_changed, this, &FileSwitchableLayout::selection_text_changed);
  // The file set itself answers a renamed file with no action (the editor now names the new file);
  // the window lists it.
  connect(editor, &CodeEditor::file_renamed, this, &FileSwitchableLayout::file_renamed);
  return editor;
}

void FileSwitchableLayout::set_files(const QStringList& files, bool select_last) {
  // The old editors are told they are closing while all of them are still in the stack.
  closing();
  while (count() > 0) {
    QWidget* w = widget(0);
    removeWidget(w);
    // removeWidget only takes the page out of the stack and does not delete it. The remaining
    // pages move down, so index 0 is the next one.
    delete w;
  }
  std::vector<CodeEditor*> added;
  for (const QString& f : files) {
    if (!QFileInfo(f).isFile()) continue;  // files that do not exist are skipped
    const QString name = truename(f);
    // Editors added earlier in this loop are found too, so a file listed twice gets one editor.
    if (file_child(name)) continue;
    CodeEditor* e = make_child(name);
    addWidget(e);
    added.push_back(e);
  }
  // The last editor added is selected, which need not be the last name given: for a, b and a
  // missing c it is b. With nothing added, switched is not emitted.
  if (select_last && !added.empty()) select(added.back());
  check_new_files(added);
}

CodeEditor* FileSwitchableLayout::add_file(const QString& path) {
  // An open file keeps its editor and its unsaved text, and is not checked for warnings again.
  if (CodeEditor* open = file_child(path)) {
    select(open);
    return open;
  }
  CodeEditor* e = make_child(truename(path));
  addWidget(e);
  select(e);
  check_new_files({e});
  return e;
}

CodeEditor* FileSwitchableLayout::select_file(const QString& path) {
  CodeEditor* e = file_child(path);
  if (e) select(e);
  return e;
}

// The editor must already be in the stack. switched is emitted even when it was the current one.
void FileSwitchableLayout::select(CodeEditor* editor) {
  setCurrentWidget(editor);
  Q_EMIT switched(editor);
}

CodeEditor* FileSwitchableLayout::file_child(const QString& path) const {
  const QString name = truename(path);
  for (CodeEditor* e : editors())
    if (e->file() == name) return e;
  return nullptr;
}

CodeEditor* FileSwitchableLayout::current_editor() const { return qobject_cast<CodeEditor*>(currentWidget()); }

QString FileSwitchableLayout::current_file() const {
  CodeEditor* e = current_editor();
  return e ? e->file() : QString();
}

QStringList FileSwitchableLayout::files() const {
  QStringList out;
  for (CodeEditor* e : editors()) out << e->file();
  return out;
}

std::vector<CodeEditor*> FileSwitchableLayout::editors() const {
  std::vector<CodeEditor*> out;
  for (int i = 0; i < count(); ++i)
    if (auto* e = qobject_cast<CodeEditor*>(widget(i))) out.push_back(e);
  return out;
}

void FileSwitchableLayout::closing() {
  for (CodeEditor* e : editors()) e->closing();
}

bool FileSwitchableLayout::save_all() {
  bool ok = true;
  // save() stands left of && so that the remaining editors are still saved after one fails.
  for (CodeEditor* e : editors()) ok = e->save() && ok;
  return ok;
}

void FileSwitchableLayout::set_editor_font(const QFont& font) {
  for (CodeEditor* e : editors()) e->set_editor_font(font);
}

bool FileSwitchableLayout::find_source(const QString& source, const std::string& element) {
  if (QFileInfo(source).suffix().compare("lisp", Qt::CaseInsensitive) != 0) return false;
  // A file gone from disk still counts while an editor holds it; otherwise stop here, before
  // add_file makes an editor for it.
  if (!QFileInfo(source).isFile() && !file_child(source)) return false;
  CodeEditor* e = add_file(source);
  // The file stays open and selected even when the element is not found in it.
  return e && e->find_source(element);
}

void FileSwitchableLayout::check_new_files(const std::vector<CodeEditor*>& editors) {
  std::vector<std::pair<model::ReadOnlyReason, model::CannotCompileReason>> reasons;
  for (CodeEditor* e : editors) reasons.emplace_back(e->read_only_reason(), e->cannot_compile_reason());
  const std::string warning = opened_files_warning(reasons);
  if (!warning.empty()) utils::user_warn(warning);
}

}  // namespace ide
