/*
 * Keeps the record of which main-window panel has the keyboard focus and has the command states
 * recomputed when that record changes. Reports come from the editors and the listener, from window
 * activation and from the polling timer, and they all end in note(). It compares the reported
 * panel with the stored one, switches editor faces on a change, and then starts or stops the timer
 * to suit the new state.
 */
#include "ide/focus_tracker.h"

#include <QApplication>

#include "ide/code_editor.h"
#include "ide/file_switchable_layout.h"
#include "ide/file_tree.h"
#include "ide/ide_interface.h"
#include "ide/language_elements_interface.h"
#include "ide/listener_editor.h"
#include "ide/listener_layout.h"

namespace ide {

FocusTracker::FocusTracker(IdeInterface& window) : window_(window) {
  timer_.setInterval(kIdeFocusTimerIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &FocusTracker::check);
}

QWidget* FocusTracker::panel_with_focus() const {
  QWidget* f = QApplication::focusWidget();
  if (!f) return nullptr;
  auto within = [f](QWidget* panel) { return panel && (f == panel || panel->isAncestorOf(f)); };
  if (within(window_.file_tree_pane())) return window_.file_tree_pane();
  if (within(window_.lei_pane())) return window_.lei_pane();
  // Focus on any child of the file panes counts as the current editor, so the result can differ
  // from the focused widget itself.
  if (within(window_.file_panes())) return window_.current_editor();
  if (within(window_.listener_layout())) return window_.listener();
  return nullptr;
}

void FocusTracker::note(QWidget* panel) {
  if (panel == focused_.data()) {
    update_timer();
    return;
  }
  QWidget* old = focused_.data();
  // Stored before the old panel is told, so a nested note() for the same panel takes the early
  // return.
  focused_ = panel;
  if (old == window_.lei_pane()) window_.lei_pane()->focus_lost();  // its open browser step closes
  // PANE-CHANGE-FOCUS-CALLBACK: an editor switches the face of its region.
  if (auto* e = qobject_cast<CodeEditor*>(old)) {
    e->ensure_region_overlay();
    e->set_region_face(false);
  }
  if (auto* e = qobject_cast<CodeEditor*>(panel)) e->set_region_face(true);
  window_.update_command_states();
  update_timer();
}

void FocusTracker::editor_focus_change(QWidget* editor, bool gained) {
  if (gained) note(editor);
  else if (focused_.data() == editor) note(nullptr);
}

void FocusTracker::check() {
  if (window_.isActiveWindow()) note(panel_with_focus());
}

void FocusTracker::window_activation_changed(bool active) {
  if (active) check();
  else note(nullptr);
}

bool FocusTracker::timer_needed_p() const {
  if (!window_.isActiveWindow()) return false;
  QWidget* p = focused_.data();
  // No polling is needed here: the editor's own loss report leads to note(nullptr), which starts
  // the timer if a side panel is shown.
  if (qobject_cast<CodeEditor*>(p)) return false;
  if (p == window_.file_tree_pane()) return window_.lei_visible_p();
  if (p == window_.lei_pane()) return window_.file_tree_visible_p();
  return window_.file_tree_visible_p() || window_.lei_visible_p();
}

void FocusTracker::update_timer() {
  const bool needed = timer_needed_p();
  if (needed && !timer_.isActive()) timer_.start();
  else if (!needed && timer_.isActive()) timer_.stop();
}

}  // namespace ide
