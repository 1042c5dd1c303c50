// The main window and the file tree: showing a node the student selects (a source in its editor,
// anything else on the file-information panel), the tree following the current editor, documents
// opened with the system's viewer, and the tree's icons kept in step with edits and loads.
#include <QTimer>

#include "ide/about_windows.h"
#include "ide/code_editor.h"
#include "ide/file_icons.h"
#include "ide/file_info_panel.h"
#include "ide/file_header.h"
#include "ide/file_switchable_layout.h"
#include "ide/file_tree.h"
#include "ide/ide_interface.h"

namespace ide {

void IdeInterface::connect_file_tree() {
  connect(file_tree_, &FileTreeViewInterface::node_selected, this, &IdeInterface::show_node);
  connect(file_tree_, &FileTreeViewInterface::node_activated, this, &IdeInterface::node_action);
  connect(file_info_, &FileInfoPanel::button_pressed, this, [this] {
    if (pdf_file_node_p(file_info_node_)) node_action(file_info_node_);
  });
  // An edit makes the source "not loaded": its node is redrawn once per event-loop turn.
  connect(file_panes_, &FileSwitchableLayout::edited, this,
          [this](CodeEditor* editor) { note_file_changed(editor->file()); });
  // A file saved under a new name (its old one was changed by another program) is listed and
  // selected, so the student finds the work there.
  connect(file_panes_, &FileSwitchableLayout::file_renamed, this, [this](CodeEditor* editor, const QString& file) {
    file_tree_->refresh_keeping_state(file);
    if (file_panes_->current_editor() != editor) return;
    note_visit(file);
    file_header_->show_editor(editor);
  });
}

void IdeInterface::note_file_changed(const QString& path) {
  if (changed_files_.contains(path)) return;
  changed_files_ << path;
  if (changed_files_.size() > 1) return;
  QTimer::singleShot(0, this, [this] {
    const QStringList files = std::exchange(changed_files_, {});
    for (const QString& f : files) file_tree_->update_file(f);
  });
}

void IdeInterface::show_node(const QString& node) {
  if (node.isEmpty()) return;
  if (lisp_file_node_p(node)) {
    open_file(node);
    return;
  }
  show_file_info(node);
}

void IdeInterface::show_file_info(const QString& node) {
  file_info_node_ = node;
  QString image;
  if (pdf_file_node_p(node)) {
    const std::optional<model::CourseFileEntry> file = file_tree_->file_node(node);
    image = file ? file_image_id(*file, true) : QString("FILE-PDF-BIG");
  } else {
    image = folder_image_id(true);
  }
  const bool dark = VarnixInterface::element_theme_colors(VarnixInterface::current_theme()).dark;
  file_info_->set_contents(file_image(folder_node_p(node) || pdf_file_node_p(node) ? image : QString(), dark),
                           file_tree_->node_label(node),
                           pdf_file_node_p(node) ? std::optional<QString>("Open") : std::nullopt);
  ensure_file_info();
  note_visit(node);
  update_command_states();
}

void IdeInterface::node_action(const QString& node) {
  if (lisp_file_node_p(node)) {
    if (CodeEditor* e = open_file(node)) e->setFocus();
  } else if (pdf_file_node_p(node)) {
    if (open_pdf_file(node, this)) file_tree_->update_file(node);  // no longer new
  }
}

}  // namespace ide
