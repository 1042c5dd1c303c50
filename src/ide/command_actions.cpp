/*
 * Builds the window's menus and toolbar from the command table and keeps their actions in step
 * with the window's state. Each command has a menu action, and those with a button get a second,
 * separate action for the toolbar; both lead to the same run step, which refreshes the command
 * states before and after the command. A context passed to apply() sets both kinds of action. The
 * toolbar's arrangement is read from and written back to stored data by button name.
 */
#include "ide/command_actions.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "ide/ide_interface.h"
#include "ide/toolbar_icons.h"
#include "ide/toolbar_states.h"
#include "model/teacher.h"
#include "shell/preferences_accessors.h"

namespace ide {

namespace {
// Qt takes a single & in an action's text as the mark of a shortcut letter, so "A & B" must be
// passed as "A && B" to show as written.
QString escape_mnemonics(QString title) { return title.replace('&', "&&"); }
}  // namespace

CommandActions::CommandActions(IdeInterface& window) : QObject(&window), window_(window) {
  build_menus();
  build_toolbar();
}

void CommandActions::run(const WindowCommand& command) {
  window_.update_command_states();
  command.run(window_);
  window_.update_command_states();
}

void CommandActions::build_menus() {
  QMenuBar* bar = window_.menuBar();
  bar->setAccessibleName("Menu bar");
  for (const MenuEntry& entry : window_menus()) {
    QMenu* m = bar->addMenu(QString::fromUtf8(entry.title));
    m->setToolTipsVisible(true);  // a disabled item tells why
    menus_[entry.id] = m;
    // Connected before the state update below, since Qt calls slots in the order of their
    // connection: the update then already finds the fresh teacher mode.
    if (entry.id == MenuId::Window)  // the one menu that shows the course's state
      connect(m, &QMenu::aboutToShow, this, [this] { teacher_mode_ = model::teacher::teacher_mode_p(); });
    connect(m, &QMenu::aboutToShow, &window_, &IdeInterface::update_command_states);
  }
  for (const WindowCommand& command : window_commands()) {
    QMenu* m = menus_.at(command.menu);
    // A group that opens its menu gets no separator, as there is nothing above it to divide.
    if (command.group_start && !m->isEmpty()) m->addSeparator();
    auto* a = new QAction(escape_mnemonics(QString::fromUtf8(command.title)), &window_);
    const QKeySequence keys(command_accelerator(command));
    if (!keys.isEmpty()) {
      a->setShortcut(keys);
      a->setShortcutContext(Qt::WindowShortcut);
    }
    // The lambda keeps a reference into the command table, so the table must outlive the actions
    // and its entries must not move.
    connect(a, &QAction::triggered, this, [this, &command] { run(command); });
    m->addAction(a);
    menu_items_[command.id] = a;
  }
}

void CommandActions::build_toolbar() {
  toolbar_ = new QToolBar("Toolbar", &window_);
  toolbar_->setObjectName("ide-toolbar");
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setIconSize(QSize(16, 16));
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  window_.addToolBar(Qt::TopToolBarArea, toolbar_);
  for (const WindowCommand* command : ide_interface_toolbar_items()) {
    const ToolbarButton& button = *command->toolbar;
    const QString name = QString::fromLatin1(button.name);
    auto* a = new QAction(toolbar_image(name + "-SMALL"), QString::fromLatin1(button.text), &window_);
    a->setToolTip(QString::fromLatin1(button.tooltip));
    // The object name is the button's identity in the stored arrangement: toolbar_states() writes
    // it and apply_toolbar_states() finds the command by it.
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, command] { run(*command); });
    toolbar_buttons_[command->id] = a;
  }
  // The loop only creates the actions; this call places them, so it has to come after
  // toolbar_buttons_ is filled.
  apply_toolbar_states(ide_interface_toolbar_states(prefs::ide_interface_toolbar_states()));
}

QAction* CommandActions::toolbar_action(CommandId id) const {
  auto it = toolbar_buttons_.find(id);
  return it == toolbar_buttons_.end() ? nullptr : it->second;
}

QAction* CommandActions::action_named(const QString& name) const {
  // Menu titles are tried first, so a name that fits both a title and a button gives the menu
  // action.
  if (std::optional<CommandId> id = command_by_title(name)) return action(*id);
  if (const WindowCommand* command = toolbar_command(name)) return toolbar_action(command->id);
  return nullptr;
}

QMenu* CommandActions::menu_titled(const QString& title) const {
  for (const MenuEntry& entry : window_menus())
    if (title == QString::fromUtf8(entry.title)) return menu(entry.id);
  return nullptr;
}

void CommandActions::set_hook(CommandId id, std::function<void()> hook) {
  // Empty functions are never stored, which lets run_hook() call what it finds without a test.
  if (hook) hooks_[id] = std::move(hook);
  else hooks_.erase(id);
}

void CommandActions::run_hook(CommandId id) const {
  if (auto it = hooks_.find(id); it != hooks_.end()) it->second();
}

std::set<CommandId> CommandActions::hooked() const {
  std::set<CommandId> out;
  for (const auto& [id, hook] : hooks_) out.insert(id);
  return out;
}

void CommandActions::apply(const CommandContext& context) {
  for (const WindowCommand& command : window_commands()) {
    const bool enabled = command.enabled(context);
    QAction* item = menu_items_.at(command.id);
    item->setEnabled(enabled);
    // The title, visibility and reason functions are optional; without one, the item keeps what it
    // had. Buttons follow the enabled state only.
    if (command.title_now) item->setText(escape_mnemonics(command.title_now(context)));
    if (command.visible) item->setVisible(command.visible(context));
    if (command.disabled_reason) {
      const QString reason = command.disabled_reason(context);
      item->setToolTip(reason);
      item->setStatusTip(reason);
    }
    if (QAction* button = toolbar_action(command.id)) button->setEnabled(enabled);
  }
}

// ---- the toolbar's arrangement ----

void CommandActions::apply_toolbar_states(const shell::LispData& states) {
  // Clearing takes the actions off the toolbar without deleting them, because the window owns
  // them; the same buttons can be added again below.
  toolbar_->clear();
  for (const QString& item : toolbar_state_items(ide_interface_toolbar_states(states))) {
    // Any item with a leading colon becomes a separator, and a name no button has is skipped.
    if (item.startsWith(':')) {
      toolbar_->addSeparator();
    } else if (const WindowCommand* command = toolbar_command(item)) {
      toolbar_->addAction(toolbar_action(command->id));
    }
  }
}

shell::LispData CommandActions::toolbar_states() const {
  QStringList items;
  // Read from the toolbar itself, so no second copy of the order has to be kept. A separator is
  // written as :SPACE, whose colon turns it into a separator again when applied.
  for (QAction* a : toolbar_->actions()) items << (a->isSeparator() ? QString(":SPACE") : a->objectName());
  return toolbar_states_of(items);
}

}  // namespace ide
