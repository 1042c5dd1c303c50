// The main window's commands: the menu bar, the toolbar with its stored arrangement, the enabling
// rules, the focused panel (editor callbacks and the 0.2 s poll), the inspected symbol, Undefine
// and the visited-file history.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>

#include "ide/qsci.h"

#include "ide/about_windows.h"
#include "ide/bug_report.h"
#include "ide/code_editor.h"
#include "ide/file_tree.h"
#include "ide/find_bar.h"
#include "ide/language_elements_interface.h"
#include "ide/file_switchable_layout.h"
#include "ide/helper_line.h"
#include "ide/ide_interface.h"
#include "ide/listener_editor.h"
#include "ide/listener_layout.h"
#include "ide/toolbar_dialog.h"
#include "model/teacher.h"
#include "shell/preferences_accessors.h"

namespace ide {

using shell::LispData;

namespace {

// The Windows form of an accelerator, or the macOS one (Qt's "Ctrl" is the command key there and
// "Meta" the control key).
QKeySequence accel([[maybe_unused]] const char* pc, [[maybe_unused]] const char* mac) {
#ifdef Q_OS_MACOS
  return QKeySequence(QString::fromLatin1(mac));
#else
  return QKeySequence(QString::fromLatin1(pc));
#endif
}

QString escape_mnemonics(QString title) { return title.replace('&', "&&"); }

}  // namespace

namespace {

// The toolkit's active-pane test and action for the Edit items.
bool edit_possible(QWidget* w, const QString& what) {
  if (auto* sci = qobject_cast<QsciScintilla*>(w)) {
    if (what == "Cut") return sci->hasSelectedText() && !sci->isReadOnly();
    if (what == "Copy") return sci->hasSelectedText();
    if (what == "Paste") return !sci->isReadOnly();
    if (what == "Select All") return sci->length() > 0;
    if (what == "Undo") return sci->isUndoAvailable() && !sci->isReadOnly();
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
    const bool selection = text->textCursor().hasSelection();
    if (what == "Cut") return selection && !text->isReadOnly();
    if (what == "Copy") return selection;
    if (what == "Paste") return text->canPaste();
    if (what == "Select All") return !text->document()->isEmpty();
    if (what == "Undo") return text->document()->isUndoAvailable() && !text->isReadOnly();
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    if (what == "Cut") return line->hasSelectedText() && !line->isReadOnly();
    if (what == "Copy") return line->hasSelectedText();
    if (what == "Paste") return !line->isReadOnly();
    if (what == "Select All") return !line->text().isEmpty();
    if (what == "Undo") return line->isUndoAvailable();
  }
  return false;
}

void edit_do(QWidget* w, const QString& what) {
  if (auto* sci = qobject_cast<QsciScintilla*>(w)) {
    if (what == "Cut") sci->cut();
    else if (what == "Copy") sci->copy();
    else if (what == "Paste") sci->paste();
    else if (what == "Select All") sci->selectAll();
    else if (what == "Undo") sci->undo();
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
    if (what == "Cut") text->cut();
    else if (what == "Copy") text->copy();
    else if (what == "Paste") text->paste();
    else if (what == "Select All") text->selectAll();
    else if (what == "Undo") text->undo();
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    if (what == "Cut") line->cut();
    else if (what == "Copy") line->copy();
    else if (what == "Paste") line->paste();
    else if (what == "Select All") line->selectAll();
    else if (what == "Undo") line->undo();
  }
}

}  // namespace

// ---- toolbar items and states ----

const std::vector<ToolbarItem>& ide_interface_toolbar_items() {
  static const std::vector<ToolbarItem> items = {
      {"EVALUATE", "Evaluate", "Evaluate the current expression"},
      {"EVALUATE-ALL", "Evaluate All", "Evaluate all expressions in the file"},
      {"LOAD-FILES", "Load Files", "Load the files required by the current file"},
      {"TRACE", "Trace", "Trace selected functions and methods"},
      {"UNTRACE", "Untrace", "Untrace selected functions and methods"},
      {"FIND-SOURCE", "Find Source", "Select the source of selected item in Editor"},
      {"HISTORY-BACK", "Previous", "Previously visited file"},
      {"HISTORY-FORTH", "Next", "Next visited file"},
      {"TOGGLE-FILE-TREE", "Files", "Show or hide the file tree"},
      {"TOGGLE-LEI", "Lisp Image", "Show or hide the language elements panel"},
  };
  return items;
}

namespace {
bool toolbar_item_p(const std::string& name) {
  for (const ToolbarItem& item : ide_interface_toolbar_items())
    if (name == item.name) return true;
  return false;
}
}  // namespace

LispData ide_interface_toolbar_states(const LispData& stored) {
  const LispData defaults = shell::read_lisp_data(prefs::ide_interface_default_toolbar_states);
  if (!stored.is_list()) return defaults;
  const std::vector<LispData>& plist = stored.items();
  for (std::size_t i = 0; i + 1 < plist.size(); i += 2) {
    if (!plist[i].is_keyword() || plist[i].symbol_name() != "ITEMS") continue;
    if (!plist[i + 1].is_list()) return defaults;
    std::vector<LispData> items;
    for (const LispData& item : plist[i + 1].items()) {
      if (item.is_keyword()) items.push_back(item);
      else if (item.is_symbol() && toolbar_item_p(item.symbol_name())) items.push_back(item);
      // any other symbol names no button and goes; other data are not items at all
    }
    std::vector<LispData> out = plist;
    out[i + 1] = LispData::list(items);
    return LispData::list(out);
  }
  return defaults;
}

QStringList toolbar_state_items(const LispData& states) {
  QStringList out;
  if (!states.is_list()) return out;
  const std::vector<LispData>& plist = states.items();
  for (std::size_t i = 0; i + 1 < plist.size(); i += 2) {
    if (!plist[i].is_keyword() || plist[i].symbol_name() != "ITEMS" || !plist[i + 1].is_list()) continue;
    for (const LispData& item : plist[i + 1].items())
      out << (item.is_keyword() ? ":" : "") + QString::fromStdString(item.symbol_name());
  }
  return out;
}

LispData toolbar_states_of(const QStringList& items) {
  std::vector<LispData> list;
  for (const QString& item : items) {
    if (item.startsWith(':')) list.push_back(LispData::keyword(item.mid(1).toStdString()));
    else list.push_back(LispData::symbol(item.toStdString()));
  }
  return LispData::list({LispData::keyword("ITEMS"), LispData::list(list)});
}

QString ide_interface_undefine_question(const QStringList& titles) {
  const int shown = std::min<int>(titles.size(), kIdeInterfaceUndefineTitlesLimit);
  QString q = "Really undefine " + QStringList(titles.mid(0, shown)).join(", ");
  if (titles.size() > shown) q += QString(" and %1 more").arg(titles.size() - shown);
  return q + "?";
}

// ---- building ----

QAction* IdeInterface::add_item(QMenu* m, const QString& title, const QKeySequence& accelerator,
                                std::function<void()> command) {
  auto* a = new QAction(escape_mnemonics(title), this);
  if (!accelerator.isEmpty()) {
    a->setShortcut(accelerator);
    a->setShortcutContext(Qt::WindowShortcut);
  }
  connect(a, &QAction::triggered, this, [this, command] {
    update_command_states();
    command();
    update_command_states();
  });
  m->addAction(a);
  actions_.insert(title, a);
  return a;
}

QString IdeInterface::action_title(const QAction* a) {
  QString t = a->text();
  return t.replace("&&", "&");
}

QAction* IdeInterface::action(const QString& name) const { return actions_.value(name, nullptr); }
QMenu* IdeInterface::menu(const QString& title) const { return menus_.value(title, nullptr); }

void IdeInterface::set_command_hook(const QString& title, std::function<void()> hook) {
  hooks_.insert(title, hook);
  update_command_states();
}
void IdeInterface::run_hook(const QString& title) {
  if (auto it = hooks_.find(title); it != hooks_.end() && *it) (*it)();
}

QString IdeInterface::missing_hook_reason(const QString& title) const {
  if (auto it = hooks_.find(title); it != hooks_.end() && *it) return {};
  return hook_reasons_.value(title);
}

QAction* IdeInterface::add_hook_item(QMenu* m, const QString& title, const QString& missing_reason) {
  hook_reasons_.insert(title, missing_reason);
  return add_item(m, title, {}, [this, title] { run_hook(title); });
}

void IdeInterface::build_commands() {
  QMenuBar* bar = menuBar();
  bar->setAccessibleName("Menu bar");
  auto make_menu = [&](const QString& title) {
    QMenu* m = bar->addMenu(title);
    m->setToolTipsVisible(true);  // a disabled item tells why
    menus_.insert(title, m);
    connect(m, &QMenu::aboutToShow, this, &IdeInterface::update_command_states);
    return m;
  };

  QMenu* file = make_menu("File");
  add_item(file, "File Attributes...", {}, [this] { file_attributes_callback(); });
  file->addSeparator();
  add_hook_item(file, "Settings...", "The preferences window is not part of this build.");
  file->addSeparator();
  add_item(file, "Exit", accel("Ctrl+Q", "Ctrl+Q"), [this] { close(); });

  QMenu* edit = make_menu("Edit");
  for (const char* what : {"Cut", "Copy", "Paste", "Select All", "Undo"}) {
    const QString w = QString::fromLatin1(what);
    add_item(edit, w, {}, [w] { edit_do(QApplication::focusWidget(), w); });
  }
  edit->addSeparator();
  add_item(edit, QString::fromUtf8("Find\u2026"), accel("Ctrl+F", "Ctrl+F"), [this] { show_find_bar(); });
  add_item(edit, "Find Next", accel("Ctrl+G", "Ctrl+G"), [this] {
    if (find_bar_ready_p()) find_bar_->find_next();
    else show_find_bar();
  });
  add_item(edit, QString::fromUtf8("Find & Replace\u2026"), accel("Ctrl+Shift+F", "Ctrl+Shift+F"),
           [this] { show_find_bar(true); });
  add_item(edit, "Find & Replace Next", accel("Ctrl+Shift+G", "Ctrl+Shift+G"), [this] {
    if (find_bar_ready_p(true)) find_bar_->replace();
    else show_find_bar(true);
  });
  add_item(edit, QString::fromUtf8("Find & Replace All\u2026"), {}, [this] {
    if (find_bar_ready_p(true)) find_bar_->replace_all();
    else show_find_bar(true);
  });

  QMenu* view = make_menu("View");
  add_item(view, "Previous File", accel("Alt+Left", "Ctrl+Meta+Left"), [this] { history_back(); });
  add_item(view, "Next File", accel("Alt+Right", "Ctrl+Meta+Right"), [this] { history_forth(); });
  view->addSeparator();
  add_item(view, "Hide Left Pane", accel("Ctrl+L", "Ctrl+L"), [this] { set_file_tree_visible_p(!file_tree_visible_p()); });
  add_item(view, "Hide Right Pane", accel("Ctrl+R", "Ctrl+R"), [this] { set_lei_visible_p(!lei_visible_p()); });
  view->addSeparator();
  add_item(view, "Set Focus To Editor", accel("Ctrl+1", "Ctrl+1"), [this] {
    if (CodeEditor* e = current_editor()) e->setFocus();
  });
  add_item(view, "Set Focus To Listener", accel("Ctrl+2", "Ctrl+2"), [this] {
    if (ListenerEditor* l = listener()) l->setFocus();
  });
  view->addSeparator();
  add_item(view, "Hide Toolbar", accel("", "Ctrl+Alt+T"), [this] { set_toolbar_visible_p(!toolbar_visible_p()); });
  add_item(view, QString::fromUtf8("Customize Toolbar\u2026"), {}, [this] { customize_toolbar(); });

  QMenu* code = make_menu("Code");
  add_item(code, "Evaluate Expression", accel("Ctrl+Return", "Ctrl+Return"), [this] { eval_current_expression(); });
  add_item(code, "Evaluate All Expressions", accel("Ctrl+Shift+Return", "Ctrl+Shift+Return"), [this] { eval_buffer(); });
  add_item(code, "Load Required Files", {}, [this] { compile_all_callback(); });
  code->addSeparator();
  add_item(code, "Trace", {}, [this] {
    if (element_commands_) element_commands_->trace();
  });
  add_item(code, "Untrace", {}, [this] {
    if (element_commands_) element_commands_->untrace();
  });
  add_item(code, "Find Source", accel("F12", "Ctrl+J"), [this] {
    if (element_commands_) element_commands_->find_source();
  });
  code->addSeparator();
  add_item(code, "Undefine", {}, [this] { undefine_callback(); });
  code->addSeparator();
  add_item(code, "Previous Expression", accel("Ctrl+Up", "Ctrl+Up"), [this] {
    if (ListenerEditor* l = listener(); l && l->history_back_p()) l->history_back();
  });
  add_item(code, "Next Expression", accel("Ctrl+Down", "Ctrl+Down"), [this] {
    if (ListenerEditor* l = listener(); l && l->history_forth_p()) l->history_forth();
  });

  // The window menu, which this platform's toolkit does not keep itself, has its place in the
  // menu bar; "Teacher" is shown only while teacher mode is on (asked each time the menu opens).
  QMenu* window_menu = make_menu("Window");
  add_item(window_menu, "Minimize", accel("Ctrl+M", "Ctrl+M"), [this] { showMinimized(); });
  QAction* teacher = add_item(window_menu, "Teacher", {}, [this] { run_hook("Teacher"); });
  teacher->setVisible(false);
  connect(window_menu, &QMenu::aboutToShow, this, [this, teacher] {
    teacher->setVisible(hooks_.contains("Teacher") && model::teacher::teacher_mode_p());
  });

  QMenu* help = make_menu("Help");
  add_item(help, QString::fromUtf8("VX Varnix Help\u2026"), {}, [this] { varnix_help_callback(this); });
  help->addSeparator();
  add_item(help, QString::fromUtf8("Report Bug\u2026"), {}, [] { report_bug_callback(); });
  help->addSeparator();
  add_item(help, "About VX Varnix", {}, [] { display_about_window(); });

  build_toolbar();

  focus_timer_.setInterval(kIdeFocusTimerIntervalMs);
  connect(&focus_timer_, &QTimer::timeout, this, &IdeInterface::check_focus);
  connect(qApp, &QApplication::focusChanged, this, [this] { update_command_states(); });
}

void IdeInterface::build_toolbar() {
  toolbar_ = new QToolBar("Toolbar", this);
  toolbar_->setObjectName("ide-toolbar");
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setIconSize(QSize(16, 16));
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addToolBar(Qt::TopToolBarArea, toolbar_);
  const QHash<QString, std::function<void()>> commands = {
      {"EVALUATE", [this] { eval_current_expression(); }},
      {"EVALUATE-ALL", [this] { eval_buffer(); }},
      {"LOAD-FILES", [this] { compile_all_callback(); }},
      {"TRACE", [this] { if (element_commands_) element_commands_->trace(); }},
      {"UNTRACE", [this] { if (element_commands_) element_commands_->untrace(); }},
      {"FIND-SOURCE", [this] { if (element_commands_) element_commands_->find_source(); }},
      {"HISTORY-BACK", [this] { history_back(); }},
      {"HISTORY-FORTH", [this] { history_forth(); }},
      {"TOGGLE-FILE-TREE", [this] { set_file_tree_visible_p(!file_tree_visible_p()); }},
      {"TOGGLE-LEI", [this] { set_lei_visible_p(!lei_visible_p()); }},
  };
  for (const ToolbarItem& item : ide_interface_toolbar_items()) {
    const QString name = QString::fromLatin1(item.name);
    auto* a = new QAction(toolbar_image(name + "-SMALL"), QString::fromLatin1(item.text), this);
    a->setToolTip(QString::fromLatin1(item.tooltip));
    a->setObjectName(name);
    const std::function<void()> command = commands.value(name);
    connect(a, &QAction::triggered, this, [this, command] {
      update_command_states();
      command();
      update_command_states();
    });
    actions_.insert(name, a);
  }
  apply_toolbar_states(ide_interface_toolbar_states(prefs::ide_interface_toolbar_states()));
}

// ---- toolbar states ----

void IdeInterface::apply_toolbar_states(const LispData& states) {
  toolbar_->clear();
  for (const QString& item : toolbar_state_items(ide_interface_toolbar_states(states))) {
    if (item.startsWith(':')) {
      toolbar_->addSeparator();
    } else if (QAction* a = actions_.value(item)) {
      toolbar_->addAction(a);
    }
  }
}

LispData IdeInterface::toolbar_states() const {
  QStringList items;
  for (QAction* a : toolbar_->actions()) items << (a->isSeparator() ? QString(":SPACE") : a->objectName());
  return toolbar_states_of(items);
}

void IdeInterface::customize_toolbar() {
  ToolbarCustomizeDialog dialog(toolbar_state_items(toolbar_states()), this);
  if (dialog.exec() == QDialog::Accepted) apply_toolbar_states(toolbar_states_of(dialog.items()));
}

bool IdeInterface::toolbar_visible_p() const { return !toolbar_->isHidden(); }
void IdeInterface::set_toolbar_visible_p(bool visible) { toolbar_->setVisible(visible); }

// ---- enabling ----

CodeEditor* IdeInterface::current_editor() const { return file_panes_->current_editor(); }

bool IdeInterface::can_find_p() const { return editor_visible_p() && file_panes_visible_p(); }

bool IdeInterface::can_find_and_replace_p() const {
  CodeEditor* e = current_editor();
  return can_find_p() && e && e->read_only_reason() == model::ReadOnlyReason::None;
}

bool IdeInterface::can_compile_p() const {
  auto* e = qobject_cast<CodeEditor*>(focused_panel_.data());
  return e && e->cannot_compile_reason() == model::CannotCompileReason::None;
}

bool IdeInterface::can_compile_file_p() const {
  CodeEditor* e = current_editor();
  return editor_visible_p() && e && e->cannot_compile_reason() == model::CannotCompileReason::None;
}

void IdeInterface::update_command_states() {
  if (actions_.isEmpty()) return;
  auto enable = [this](const QString& name, bool on) {
    if (QAction* a = action(name)) a->setEnabled(on);
  };
  enable("File Attributes...", current_editor() != nullptr && file_attributes_dialog_);
  action("File Attributes...")->setToolTip(file_attributes_dialog_ ? QString()
                                                                  : "The file attributes dialog is not part of this build.");
  for (auto it = hook_reasons_.begin(); it != hook_reasons_.end(); ++it) {
    const QString reason = missing_hook_reason(it.key());
    enable(it.key(), reason.isEmpty());
    action(it.key())->setToolTip(reason);
    action(it.key())->setStatusTip(reason);
  }
  QWidget* focus = QApplication::focusWidget();
  for (const char* what : {"Cut", "Copy", "Paste", "Select All", "Undo"})
    enable(what, edit_possible(focus, QString::fromLatin1(what)));
  for (const char* name : {"Find\u2026", "Find Next"}) enable(QString::fromUtf8(name), can_find_p());
  for (const char* name : {"Find & Replace\u2026", "Find & Replace Next", "Find & Replace All\u2026"})
    enable(QString::fromUtf8(name), can_find_and_replace_p());
  enable("Minimize", !isMinimized());
  enable("Previous File", !visited_past_.empty());
  enable("Next File", !visited_future_.empty());
  action("Hide Left Pane")->setText(file_tree_visible_p() ? "Hide Left Pane" : "Show Left Pane");
  action("Hide Right Pane")->setText(lei_visible_p() ? "Hide Right Pane" : "Show Right Pane");
  action("Hide Toolbar")->setText(toolbar_visible_p() ? "Hide Toolbar" : "Show Toolbar");
  enable("Set Focus To Editor", current_editor() != nullptr);
  ListenerEditor* l = listener();
  const bool listener_focused = l && l->hasFocus();
  enable("Set Focus To Listener", !listener_focused);
  enable(QString::fromUtf8("Customize Toolbar\u2026"), toolbar_visible_p());
  enable("Evaluate Expression", can_compile_p());
  enable("Evaluate All Expressions", can_compile_file_p());
  enable("Load Required Files", can_compile_file_p());
  const bool trace = element_commands_ && element_commands_->trace_enabled_p();
  const bool untrace = element_commands_ && element_commands_->untrace_enabled_p();
  const bool find_source = element_commands_ && element_commands_->find_source_enabled_p();
  enable("Trace", trace);
  enable("Untrace", untrace);
  enable("Find Source", find_source);
  const QStringList undefine = element_commands_ ? element_commands_->elements_to_undefine() : QStringList();
  QAction* u = action("Undefine");
  u->setText(undefine.isEmpty()      ? QString("Undefine")
             : undefine.size() == 1 ? escape_mnemonics("Undefine " + undefine.front())
                                    : QString::fromUtf8("Undefine\u2026"));
  u->setEnabled(!undefine.isEmpty());
  enable("Previous Expression", listener_focused && l->history_back_p());
  enable("Next Expression", listener_focused && l->history_forth_p());
  // the toolbar buttons
  enable("EVALUATE", can_compile_p());
  enable("EVALUATE-ALL", can_compile_file_p());
  enable("LOAD-FILES", can_compile_file_p());
  enable("TRACE", trace);
  enable("UNTRACE", untrace);
  enable("FIND-SOURCE", find_source);
  enable("HISTORY-BACK", !visited_past_.empty());
  enable("HISTORY-FORTH", !visited_future_.empty());
}

// ---- commands ----

CodeEditor* IdeInterface::open_file(const QString& path) {
  ensure_editor();
  return file_panes_->add_file(path);
}

void IdeInterface::editor_switched(CodeEditor* editor) {
  if (!editor) return;
  // Tab goes as the window reads: the editors come after the find bar above them, before the
  // listener below (an editor made later would otherwise come last).
  QWidget* before = find_bar_->done_button();
  for (CodeEditor* e : file_panes_->editors()) {
    QWidget::setTabOrder(before, e);
    before = e;
  }
  note_visit(editor->file());
  file_tree_->select_file(editor->file());
  find_bar_->update_buttons();
  listener_layout_->set_language_name(QString::fromStdString(editor->metadata().language_name));
  update_command_states();
}

void IdeInterface::eval_current_expression() {
  if (!can_compile_p()) return;
  if (CodeEditor* e = current_editor()) e->handle_eval_current_expression();
  file_tree_->update_states();
  lei_->redisplay(true);
}

void IdeInterface::eval_buffer() {
  if (!can_compile_file_p()) return;
  if (CodeEditor* e = current_editor()) e->handle_eval_buffer();
  file_tree_->update_states();
  lei_->redisplay(true);
}

void IdeInterface::compile_all_callback() {
  if (!can_compile_file_p()) return;
  file_panes_->save_all();
  const QString from = file_panes_->current_file();
  backend_.load_required_files(from.isEmpty() ? std::nullopt : std::optional<std::string>(from.toStdString()),
                               [this](const model::OutputItem& item) { write_to_listener(item.texts, item.kind); });
  for (CodeEditor* e : file_panes_->editors()) e->attach_le_locations();
  file_tree_->update_states();
  lei_->redisplay(true);
}

void IdeInterface::file_attributes_callback() {
  CodeEditor* e = current_editor();
  if (!e) return;
  QMessageBox::information(this, "VX Varnix", "Editing file attributes may have unexpected consequences.");
  if (!file_attributes_dialog_) return;
  const std::optional<model::FileMetadata> metadata =
      file_attributes_dialog_(e->file(), e->metadata(), e->read_only_reason());
  if (!metadata) return;
  e->set_metadata(*metadata);
  listener_layout_->set_language_name(QString::fromStdString(metadata->language_name));
  QPointer<CodeEditor> editor = e;
  QMetaObject::invokeMethod(
      this,
      [this, editor] {
        if (!editor) return;
        editor->save();
        // The file may now belong to another lecture (or be the course's at all): the tree follows.
        file_tree_->refresh_keeping_state(editor->file());
        Q_EMIT file_attributes_changed(editor->file());
      },
      Qt::QueuedConnection);
}

std::unique_ptr<QMessageBox> IdeInterface::make_undefine_confirmation(const QString& question) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Question, "VX Varnix", question,
                                           QMessageBox::Yes | QMessageBox::No, this);
  box->setObjectName("undefine-confirmation");
  box->setTextFormat(Qt::PlainText);
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  return box;
}

void IdeInterface::undefine_callback() {
  if (!element_commands_) return;
  const QStringList titles = element_commands_->elements_to_undefine();
  if (titles.isEmpty()) return;
  if (titles.size() > 1) {
    std::unique_ptr<QMessageBox> box = make_undefine_confirmation(ide_interface_undefine_question(titles));
    if (box->exec() != QMessageBox::Yes) return;
  }
  element_commands_->undefine();
}

// ---- focus ----

QWidget* IdeInterface::panel_with_focus() const {
  QWidget* f = QApplication::focusWidget();
  if (!f) return nullptr;
  auto within = [f](QWidget* panel) { return panel && (f == panel || panel->isAncestorOf(f)); };
  if (within(file_tree_)) return file_tree_;
  if (within(lei_)) return lei_;
  if (within(file_panes_)) return current_editor();
  if (within(listener_layout_)) return listener();
  return nullptr;
}

void IdeInterface::note_focus(QWidget* panel) {
  if (panel == focused_panel_.data()) {
    update_focus_timer();
    return;
  }
  QWidget* old = focused_panel_.data();
  focused_panel_ = panel;
  if (old == lei_) lei_->focus_lost();  // its open browser step closes
  // PANE-CHANGE-FOCUS-CALLBACK: an editor switches the face of its region.
  if (auto* e = qobject_cast<CodeEditor*>(old)) {
    e->ensure_region_overlay();
    e->set_region_face(false);
  }
  if (auto* e = qobject_cast<CodeEditor*>(panel)) e->set_region_face(true);
  update_command_states();
  update_focus_timer();
}

void IdeInterface::editor_focus_change(QWidget* editor, bool gained) {
  if (gained) note_focus(editor);
  else if (focused_panel_.data() == editor) note_focus(nullptr);
}

void IdeInterface::check_focus() {
  if (isActiveWindow()) note_focus(panel_with_focus());
}

void IdeInterface::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      // Files that another program changed while the window was in the background are shown as
      // they are now, where the editor holds nothing unsaved.
      for (CodeEditor* e : file_panes_->editors()) e->reload_if_changed_on_disk();
      check_focus();
    } else {
      note_focus(nullptr);
    }
  }
}

bool IdeInterface::focus_timer_needed_p() const {
  if (!isActiveWindow()) return false;
  QWidget* p = focused_panel_.data();
  if (qobject_cast<CodeEditor*>(p)) return false;
  if (p == file_tree_) return lei_visible_p();
  if (p == lei_) return file_tree_visible_p();
  return file_tree_visible_p() || lei_visible_p();
}

void IdeInterface::update_focus_timer() {
  const bool needed = focus_timer_needed_p();
  if (needed && !focus_timer_.isActive()) focus_timer_.start();
  else if (!needed && focus_timer_.isActive()) focus_timer_.stop();
}

// ---- inspected symbol ----

void IdeInterface::set_inspected_symbol(const QString& symbol, bool operatorp) {
  inspected_symbol_ = symbol;
  if (operatorp) {
    if (std::optional<std::string> syntax = backend_.symbol_syntax(symbol.toStdString()))
      helper_editor_->set_message(QString("Syntax of %1 is %2").arg(symbol, QString::fromStdString(*syntax)));
  }
  if (element_commands_) element_commands_->set_elements_for_symbol(symbol);
  update_command_states();
}

// ---- visited history ----

void IdeInterface::note_visit(const QString& node) {
  if (!recording_visit_p_ || node.isEmpty() || node == visited_node_) return;
  if (!visited_node_.isEmpty()) visited_past_.push_front(visited_node_);
  visited_future_.clear();
  visited_node_ = node;
  update_command_states();
}

void IdeInterface::history_step(bool back) {
  std::deque<QString>& from = back ? visited_past_ : visited_future_;
  std::deque<QString>& to = back ? visited_future_ : visited_past_;
  while (!from.empty()) {
    const QString node = from.front();
    from.pop_front();
    if (!folder_node_p(node) && !QFileInfo(node).isFile()) continue;  // a deleted file is dropped
    if (!visited_node_.isEmpty()) to.push_front(visited_node_);
    visited_node_ = node;
    show_visited_node(node);
    break;
  }
  update_command_states();
}

void IdeInterface::show_visited_node(const QString& node) {
  const bool was = recording_visit_p_;
  recording_visit_p_ = false;
  show_node(node);
  file_tree_->select_node(node);
  recording_visit_p_ = was;
}

void IdeInterface::clear_visited_history() {
  visited_past_.clear();
  visited_future_.clear();
  visited_node_ = file_panes_->current_file();
  update_command_states();
}

}  // namespace ide
