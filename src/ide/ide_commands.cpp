// The main window's side of its commands (the table is window_commands.cpp): the state the
// enabling rules read, the commands that are more than a call to a pane (evaluation, Load Required
// Files, File Attributes, Undefine), the focused panel (editor callbacks and the 0.2 s poll), the
// inspected symbol and the visited-file history.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>

#include "ide/code_editor.h"
#include "ide/command_actions.h"
#include "ide/edit_commands.h"
#include "ide/file_tree.h"
#include "ide/find_bar.h"
#include "ide/language_elements_interface.h"
#include "ide/file_switchable_layout.h"
#include "ide/helper_line.h"
#include "ide/ide_interface.h"
#include "ide/listener_editor.h"
#include "ide/listener_layout.h"
#include "ide/toolbar_dialog.h"

namespace ide {

using shell::LispData;

QString ide_interface_undefine_question(const QStringList& titles) {
  const int shown = std::min<int>(titles.size(), kIdeInterfaceUndefineTitlesLimit);
  QString q = "Really undefine " + QStringList(titles.mid(0, shown)).join(", ");
  if (titles.size() > shown) q += QString(" and %1 more").arg(titles.size() - shown);
  return q + "?";
}

// ---- the commands of the table ----

void IdeInterface::build_commands() {
  commands_ = new CommandActions(*this);
  focus_timer_.setInterval(kIdeFocusTimerIntervalMs);
  connect(&focus_timer_, &QTimer::timeout, this, &IdeInterface::check_focus);
  connect(qApp, &QApplication::focusChanged, this, [this] { update_command_states(); });
}

QAction* IdeInterface::action(CommandId id) const { return commands_->action(id); }
QAction* IdeInterface::toolbar_action(CommandId id) const { return commands_->toolbar_action(id); }
QMenu* IdeInterface::menu(MenuId id) const { return commands_->menu(id); }
QAction* IdeInterface::action(const QString& name) const { return commands_->action_named(name); }
QMenu* IdeInterface::menu(const QString& title) const { return commands_->menu_titled(title); }
QToolBar* IdeInterface::toolbar() const { return commands_->toolbar(); }

QString IdeInterface::action_title(const QAction* a) {
  QString t = a->text();
  return t.replace("&&", "&");
}

void IdeInterface::set_command_hook(CommandId id, std::function<void()> hook) {
  commands_->set_hook(id, std::move(hook));
  update_command_states();
}

void IdeInterface::set_command_hook(const QString& title, std::function<void()> hook) {
  if (std::optional<CommandId> id = command_by_title(title)) set_command_hook(*id, std::move(hook));
}

void IdeInterface::run_command_hook(CommandId id) { commands_->run_hook(id); }

CommandContext IdeInterface::command_context() const {
  using Panel = CommandContext::Panel;
  auto editor_of = [](const CodeEditor* e) -> std::optional<CommandContext::Editor> {
    if (!e) return std::nullopt;
    return CommandContext::Editor{.read_only = e->read_only_reason() != model::ReadOnlyReason::None,
                                  .compilable = e->cannot_compile_reason() == model::CannotCompileReason::None};
  };
  CommandContext c;
  c.current_editor = editor_of(current_editor());
  c.editor_area_shown = editor_visible_p();
  c.editor_column_shown = file_panes_visible_p();
  QWidget* focused = focused_panel_.data();
  c.focused_editor = editor_of(qobject_cast<CodeEditor*>(focused));
  c.focused_panel = c.focused_editor                       ? Panel::Editor
                    : focused && focused == listener()     ? Panel::Listener
                    : focused && focused == file_tree_     ? Panel::FileTree
                    : focused && focused == lei_           ? Panel::Lei
                                                           : Panel::None;
  c.focused_text = text_pane_state(QApplication::focusWidget());
  if (ListenerEditor* l = listener()) {
    c.listener_focused = l->hasFocus();
    c.listener_older_input = l->history_back_p();
    c.listener_newer_input = l->history_forth_p();
  }
  if (element_commands_) {
    c.trace_possible = element_commands_->trace_enabled_p();
    c.untrace_possible = element_commands_->untrace_enabled_p();
    c.find_source_possible = element_commands_->find_source_enabled_p();
    c.elements_to_undefine = element_commands_->elements_to_undefine();
  }
  c.visited_past = !visited_past_.empty();
  c.visited_future = !visited_future_.empty();
  c.file_tree_shown = file_tree_visible_p();
  c.lei_shown = lei_visible_p();
  c.toolbar_shown = toolbar_visible_p();
  c.minimized = isMinimized();
  c.file_attributes_dialog = static_cast<bool>(file_attributes_dialog_);
  c.hooked = commands_->hooked();
  c.teacher_mode = commands_->teacher_mode();
  return c;
}

void IdeInterface::update_command_states() {
  if (commands_) commands_->apply(command_context());
}

bool IdeInterface::can_find_p() const { return command_enabled_p(CommandId::Find, command_context()); }
bool IdeInterface::can_find_and_replace_p() const {
  return command_enabled_p(CommandId::FindReplace, command_context());
}
bool IdeInterface::can_compile_p() const { return command_enabled_p(CommandId::Evaluate, command_context()); }
bool IdeInterface::can_compile_file_p() const {
  return command_enabled_p(CommandId::EvaluateAll, command_context());
}

CodeEditor* IdeInterface::current_editor() const { return file_panes_->current_editor(); }

// ---- toolbar ----

LispData IdeInterface::toolbar_states() const { return commands_->toolbar_states(); }
void IdeInterface::apply_toolbar_states(const LispData& states) { commands_->apply_toolbar_states(states); }

void IdeInterface::customize_toolbar() {
  ToolbarCustomizeDialog dialog(toolbar_state_items(toolbar_states()), this);
  if (dialog.exec() == QDialog::Accepted) apply_toolbar_states(toolbar_states_of(dialog.items()));
}

bool IdeInterface::toolbar_visible_p() const { return !toolbar()->isHidden(); }
void IdeInterface::set_toolbar_visible_p(bool visible) { toolbar()->setVisible(visible); }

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
