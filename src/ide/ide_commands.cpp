// The main window's side of its commands (the table is window_commands.cpp): the items and
// buttons by id, the hooks, the toolbar's arrangement, and the commands that are more than a call
// to a pane (evaluation, Load Required Files, File Attributes, Undefine).
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>

#include "ide/code_editor.h"
#include "ide/command_actions.h"
#include "ide/file_tree.h"
#include "ide/find_bar.h"
#include "ide/language_elements_interface.h"
#include "ide/file_switchable_layout.h"
#include "ide/ide_interface.h"
#include "ide/listener_editor.h"
#include "ide/listener_layout.h"
#include "ide/toolbar_dialog.h"

namespace ide {

using shell::LispData;

// Names at most the limit's number of titles and counts the rest. With a limit of 2, the titles a,
// b and c would give "Really undefine a, b and 1 more?". The caller makes sure the list is not
// empty.
QString ide_interface_undefine_question(const QStringList& titles) {
  const int shown = std::min<int>(titles.size(), kIdeInterfaceUndefineTitlesLimit);
  QString q = "Really undefine " + QStringList(titles.mid(0, shown)).join(", ");
  if (titles.size() > shown) q += QString(" and %1 more").arg(titles.size() - shown);
  return q + "?";
}

// ---- the commands of the table ----

void IdeInterface::build_commands() {
  commands_ = new CommandActions(*this);
  // Covers focus moves the tracker does not record, such as those between two fields of one panel.
  // The destructor cuts this connection before the panes go.
  connect(qApp, &QApplication::focusChanged, this, [this] { update_command_states(); });
}

// This and the other forwarding methods use commands_ untested, so build_commands() must have run
// first.
QAction* IdeInterface::action(CommandId id) const { return commands_->action(id); }
QAction* IdeInterface::toolbar_action(CommandId id) const { return commands_->toolbar_action(id); }
QMenu* IdeInterface::menu(MenuId id) const { return commands_->menu(id); }
QAction* IdeInterface::action(const QString& name) const { return commands_->action_named(name); }
QMenu* IdeInterface::menu(const QString& title) const { return commands_->menu_titled(title); }
QToolBar* IdeInterface::toolbar() const { return commands_->toolbar(); }

QString IdeInterface::action_title(const QAction* a) {
  QString t = a->text();
  // In action texts a single ampersand marks the shortcut letter and a double one stands for
  // itself: "Cut && Paste" becomes "Cut & Paste".
  return t.replace("&&", "&");
}

void IdeInterface::set_command_hook(CommandId id, std::function<void()> hook) {
  commands_->set_hook(id, std::move(hook));
  // The context includes hooked(), so a changed hook can change which commands are enabled.
  update_command_states();
}

void IdeInterface::set_command_hook(const QString& title, std::function<void()> hook) {
  // A title that matches no command is ignored, and its hook is dropped.
  if (std::optional<CommandId> id = command_by_title(title)) set_command_hook(*id, std::move(hook));
}

void IdeInterface::run_command_hook(CommandId id) { commands_->run_hook(id); }

void IdeInterface::update_command_states() {
  // The destructor clears commands_, so a late call does nothing.
  if (commands_) commands_->apply(command_context());
}

// These tests work from a fresh context and not from an action's enabled flag, so they do not
// depend on when the states were last applied.
bool IdeInterface::can_find_p() const { return command_enabled_p(CommandId::Find, command_context()); }
bool IdeInterface::can_find_and_replace_p() const {
  return command_enabled_p(CommandId::FindReplace, command_context());
}
bool IdeInterface::can_compile_p() const { return command_enabled_p(CommandId::Evaluate, command_context()); }
bool IdeInterface::can_compile_file_p() const {
  return command_enabled_p(CommandId::EvaluateAll, command_context());
}

// ---- toolbar ----

LispData IdeInterface::toolbar_states() const { return commands_->toolbar_states(); }
void IdeInterface::apply_toolbar_states(const LispData& states) { commands_->apply_toolbar_states(states); }

void IdeInterface::customize_toolbar() {
  // The dialog edits its own list of items made from the present states; the toolbar changes only
  // when the dialog is accepted.
  ToolbarCustomizeDialog dialog(toolbar_state_items(toolbar_states()), this);
  if (dialog.exec() == QDialog::Accepted) apply_toolbar_states(toolbar_states_of(dialog.items()));
}

// isHidden() is false for a toolbar whose window is not on screen yet, where isVisible() would
// also be false; the setting can thus be read before the window is shown.
bool IdeInterface::toolbar_visible_p() const { return !toolbar()->isHidden(); }
void IdeInterface::set_toolbar_visible_p(bool visible) { toolbar()->setVisible(visible); }

// ---- commands ----

void IdeInterface::eval_current_expression() {
  // Tests the rule that enables the command, so a direct call while it is disabled does nothing.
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
  // The backend is given a file name and not the editors' text, so unsaved edits must be written
  // before the load.
  file_panes_->save_all();
  const QString from = file_panes_->current_file();
  // Without a current file the backend gets nullopt and not an empty name. Output items go to the
  // listener through the callback.
  backend_.load_required_files(from.isEmpty() ? std::nullopt : std::optional<std::string>(from.toStdString()),
                               [this](const model::OutputItem& item) { write_to_listener(item.texts, item.kind); });
  // The load can concern more than the current file, so each open editor attaches its locations
  // again.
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
  // No result means the dialog was cancelled, and nothing has been changed so far.
  if (!metadata) return;
  e->set_metadata(*metadata);
  listener_layout_->set_language_name(QString::fromStdString(metadata->language_name));
  // The editor may be gone by the time the queued call runs, so it is held by a QPointer and
  // tested there.
  QPointer<CodeEditor> editor = e;
  QMetaObject::invokeMethod(
      this,
      [this, editor] {
        if (!editor) return;
        // Save first, then refresh the tree, then emit: receivers of the signal find both steps
        // done.
        editor->save();
        // The file may now belong to another lecture (or be the course's at all): the tree follows.
        file_tree_->refresh_keeping_state(editor->file());
        Q_EMIT file_attributes_changed(editor->file());
      },
      Qt::QueuedConnection);
}

// Only builds the box; the caller runs it and owns it, although the window is its parent.
std::unique_ptr<QMessageBox> IdeInterface::make_undefine_confirmation(const QString& question) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Question, "VX Varnix", question,
                                           QMessageBox::Yes | QMessageBox::No, this);
  box->setObjectName("undefine-confirmation");
  // Titles are shown literally: with automatic detection, one that resembles markup could be
  // rendered as rich text.
  box->setTextFormat(Qt::PlainText);
  // Enter and Escape both answer No, so undefining takes a deliberate Yes.
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  return box;
}

void IdeInterface::undefine_callback() {
  if (!element_commands_) return;
  const QStringList titles = element_commands_->elements_to_undefine();
  if (titles.isEmpty()) return;
  // A single element is undefined without a question; two or more need a Yes.
  if (titles.size() > 1) {
    std::unique_ptr<QMessageBox> box = make_undefine_confirmation(ide_interface_undefine_question(titles));
    if (box->exec() != QMessageBox::Yes) return;
  }
  element_commands_->undefine();
}

}  // namespace ide
