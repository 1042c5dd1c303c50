#pragma once
// The main window's commands, each written once: its id, menu and place, title, accelerator,
// toolbar button, when it is enabled and what it does. The menu bar, the toolbar, the shortcut
// files, the toolbar customisation dialog and the enabling all come from this table; code names
// a command by its id, only people (menus, shortcut files) by its title.
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

namespace ide {

class IdeInterface;

enum class CommandId {
  FileAttributes, Settings, Exit,
  Cut, Copy, Paste, SelectAll, Undo,
  Find, FindNext, FindReplace, FindReplaceNext, FindReplaceAll,
  PreviousFile, NextFile, ToggleFileTree, ToggleLei, FocusEditor, FocusListener, ToggleToolbar, CustomizeToolbar,
  Evaluate, EvaluateAll, LoadRequiredFiles, Trace, Untrace, FindSource, Undefine, PreviousExpression, NextExpression,
  Minimize, Teacher,
  Help, ReportBug, About,
};

// The menus of the menu bar, in their order.
enum class MenuId { File, Edit, View, Code, Window, Help };
struct MenuEntry {
  MenuId id;
  const char* title;
};
const std::vector<MenuEntry>& window_menus();

// What the enabling rules and the changing titles look at: plain values read from the window
// (IdeInterface::command_context), so every rule can be tried on any state without a window.
struct CommandContext {
  // An editor's file as the commands see it.
  struct Editor {
    bool read_only = false;   // the file has a read-only reason
    bool compilable = true;   // the file may be evaluated
  };
  // The text pane with the keyboard focus (editor, listener, find field...), for the Edit menu.
  struct TextPane {
    bool selection = false;
    bool read_only = false;
    bool empty = true;
    bool undo_available = false;
    bool paste_possible = false;  // the pane takes a paste now
  };
  enum class Panel { None, Editor, Listener, FileTree, Lei };

  std::optional<Editor> current_editor;  // the current editor of the file panes, shown or not
  bool editor_area_shown = false;
  bool editor_column_shown = false;      // the editor area shows the editors, not file information
  Panel focused_panel = Panel::None;
  std::optional<Editor> focused_editor;  // the code editor with the keyboard focus
  std::optional<TextPane> focused_text;
  bool listener_focused = false;
  bool listener_older_input = false;
  bool listener_newer_input = false;
  // The language elements the Code menu acts on (the focused editor's symbol or the panel's selection).
  bool trace_possible = false;
  bool untrace_possible = false;
  bool find_source_possible = false;
  QStringList elements_to_undefine;
  bool visited_past = false;
  bool visited_future = false;
  bool file_tree_shown = true;
  bool lei_shown = true;
  bool toolbar_shown = true;
  bool minimized = false;
  bool file_attributes_dialog = false;  // the window has its file-attributes dialog
  std::set<CommandId> hooked;           // commands whose window another part of the program installed
  bool teacher_mode = false;            // asked of the course when the Window menu opens

  bool hooked_p(CommandId id) const { return hooked.count(id) > 0; }
};

// A toolbar button: name (also its stored name and image id, followed by "-SMALL"), text,
// tooltip, and its place among the buttons the window offers.
struct ToolbarButton {
  const char* name;
  const char* text;
  const char* tooltip;
  int place;
};

struct WindowCommand {
  CommandId id;
  MenuId menu;
  bool group_start;          // a separator comes before it in its menu
  const char* title;         // UTF-8, as the menu shows it when no title_now applies
  const char* accelerator;   // portable key text, "" for none
  const char* mac_accelerator;
  std::optional<ToolbarButton> toolbar;
  bool (*enabled)(const CommandContext&);
  void (*run)(IdeInterface&);
  QString (*title_now)(const CommandContext&) = nullptr;    // a title that follows the state
  bool (*visible)(const CommandContext&) = nullptr;         // shown always when null
  QString (*disabled_reason)(const CommandContext&) = nullptr;  // the item's tooltip: why it cannot work
};

// Every command, in menu order.
const std::vector<WindowCommand>& window_commands();
const WindowCommand& window_command(CommandId id);
// A command by its base title as the menu shows it ("Hide Left Pane", "Find & Replace…").
std::optional<CommandId> command_by_title(const QString& title);

// The pieces of one command's row evaluated on a context.
bool command_enabled_p(CommandId id, const CommandContext& context);
bool command_visible_p(CommandId id, const CommandContext& context);
QString command_title(CommandId id, const CommandContext& context);
QString command_disabled_reason(CommandId id, const CommandContext& context);
QString command_accelerator(const WindowCommand& command);  // the form for this platform

// IDE-INTERFACE-TOOLBAR-ITEMS: the commands with a toolbar button, in the order the window offers them.
const std::vector<const WindowCommand*>& ide_interface_toolbar_items();
const WindowCommand* toolbar_command(const QString& name);

}  // namespace ide
