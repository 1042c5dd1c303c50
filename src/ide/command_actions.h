#pragma once
// The window's commands as the student meets them: the menu bar and the toolbar, built from the
// table of window commands, the hooks other parts of the program install for some items, the
// toolbar's stored arrangement, and the enabled states and titles applied from a context.
#include <QHash>
#include <QObject>
#include <functional>
#include <map>

#include "ide/window_commands.h"
#include "shell/lisp_data.h"

class QAction;
class QMenu;
class QToolBar;

namespace ide {

class IdeInterface;

class CommandActions : public QObject {
  Q_OBJECT

 public:
  // Fills the window's menu bar and adds its toolbar, arranged as stored.
  explicit CommandActions(IdeInterface& window);

  QAction* action(CommandId id) const { return menu_items_.at(id); }
  QAction* toolbar_action(CommandId id) const;  // null for a command without a button
  QMenu* menu(MenuId id) const { return menus_.at(id); }
  QToolBar* toolbar() const { return toolbar_; }
  // A menu item by its base title or a toolbar button by its name, for people who name them so.
  QAction* action_named(const QString& name) const;
  QMenu* menu_titled(const QString& title) const;

  // An item whose window another part of the program builds is disabled until its hook is set;
  // an empty hook takes it away again.
  void set_hook(CommandId id, std::function<void()> hook);
  void run_hook(CommandId id) const;
  std::set<CommandId> hooked() const;
  // Teacher mode as the course answered when the Window menu last opened.
  bool teacher_mode() const { return teacher_mode_; }

  // Enabled states, titles, visibility and reasons of every item and button.
  void apply(const CommandContext& context);

  shell::LispData toolbar_states() const;  // as arranged now
  void apply_toolbar_states(const shell::LispData& states);

 private:
  void build_menus();
  void build_toolbar();
  void run(const WindowCommand& command);

  IdeInterface& window_;
  std::map<CommandId, QAction*> menu_items_;
  std::map<CommandId, QAction*> toolbar_buttons_;
  std::map<MenuId, QMenu*> menus_;
  std::map<CommandId, std::function<void()>> hooks_;
  QToolBar* toolbar_ = nullptr;
  bool teacher_mode_ = false;
};

}  // namespace ide
