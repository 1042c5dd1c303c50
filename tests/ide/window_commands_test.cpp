// The table of window commands without a window: every command's enabling rule over a set of
// window states, the titles and items that follow the state, and the table's own consistency
// (a title or a toolbar name names one command). The text panes' states are read from real widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QToolBar>
#include <map>
#include <set>

#include "ide/edit_commands.h"
#include "ide/ide_interface.h"
#include "ide/window_commands.h"
#include "model/embedded_listener_backend.h"
#include "shell/preferences.h"

namespace {

using ide::CommandContext;
using ide::CommandId;
using Id = CommandId;
using Panel = CommandContext::Panel;

// Every state below with a file open uses this editor, except "strange". A file can be open
// without being focused: EvaluateAll is expected on in "listener", where only current_editor is
// set, but Evaluate just in "editor", where focused_editor is set too.
const CommandContext::Editor kWritable{.read_only = false, .compilable = true};
const CommandContext::Editor kStrange{.read_only = true, .compilable = false};  // read-only, another language

// The states, one column each in the table below.
std::vector<std::pair<const char*, CommandContext>> states() {
  // The defaults matter: this state is expected to read "Hide" for both side panes and the toolbar
  // and to allow Minimize, so a default context has them shown and is not minimised.
  CommandContext bare;  // nothing open, nothing focused: the defaults

  CommandContext editor;  // a writable file, its editor focused with a selection
  editor.current_editor = editor.focused_editor = kWritable;
  editor.editor_area_shown = editor.editor_column_shown = true;
  editor.focused_panel = Panel::Editor;
  // Every condition for editing text holds here, so Cut, Copy, Paste, SelectAll and Undo are all
  // expected on. The other text states each take something away.
  editor.focused_text = CommandContext::TextPane{
      .selection = true, .read_only = false, .empty = false, .undo_available = true, .paste_possible = true};
  // FileAttributes needs this flag and Settings needs its entry in hooked. "hidden" has a file
  // open but neither of these, and both commands are off there.
  editor.file_attributes_dialog = true;
  editor.hooked = {Id::Settings};

  // FocusListener is off here because the listener already has the focus, while FocusEditor stays
  // on even when the editor is focused.
  CommandContext listener;  // the listener focused with an older input, a file open above it
  listener.current_editor = kWritable;
  listener.editor_area_shown = listener.editor_column_shown = true;
  listener.focused_panel = Panel::Listener;
  listener.listener_focused = true;
  listener.listener_older_input = true;
  // No selection and nothing to undo: Cut, Copy and Undo go off, while Paste and SelectAll stay on
  // because the pane is writable and holds text.
  listener.focused_text = CommandContext::TextPane{.empty = false, .paste_possible = true};
  listener.file_attributes_dialog = true;
  listener.hooked = {Id::Settings};
  listener.visited_past = true;

  // Selection and undo are both available, yet Cut and Undo are expected off because the pane is
  // read-only; Copy, SelectAll and Find stay on since they change nothing.
  CommandContext strange;  // a read-only file that cannot be evaluated, focused with a selection
  strange.current_editor = strange.focused_editor = kStrange;
  strange.editor_area_shown = strange.editor_column_shown = true;
  strange.focused_panel = Panel::Editor;
  strange.focused_text = CommandContext::TextPane{
      .selection = true, .read_only = true, .empty = false, .undo_available = true, .paste_possible = false};
  strange.file_attributes_dialog = true;

  // A copy of "listener", so whatever is not reset below carries over: the open file, the shown
  // editor area and the file attributes dialog. A field added to "listener" reaches this state too
  // and may change its column.
  CommandContext file_info = listener;  // the editor area shows a folder's information, the tree focused
  // With the area shown but its editor column not, Find and the replace commands go off, while
  // EvaluateAll and LoadRequiredFiles stay on: they need the area and the open file, not the
  // visible text.
  file_info.editor_column_shown = false;
  file_info.focused_panel = Panel::FileTree;
  file_info.listener_focused = file_info.listener_older_input = false;
  file_info.focused_text.reset();
  file_info.hooked.clear();
  file_info.visited_past = false;
  file_info.visited_future = true;

  // editor_area_shown is left at its default, which turns off EvaluateAll and Find although a file
  // is open. FocusEditor stays on, as the open file is enough for it.
  CommandContext no_area;  // the editor area hidden, an empty listener with a newer input focused
  no_area.current_editor = kWritable;
  no_area.editor_column_shown = true;
  no_area.focused_panel = Panel::Listener;
  no_area.listener_focused = no_area.listener_newer_input = true;
  // An empty pane has nothing to select, so SelectAll is off, but it can still take a paste.
  no_area.focused_text = CommandContext::TextPane{.empty = true, .paste_possible = true};
  no_area.file_attributes_dialog = true;

  // No file is open, so the editor commands are off and the element commands are on. With visited
  // nodes on both sides, PreviousFile and NextFile are on together.
  CommandContext lei;  // elements selected in the focused panel
  lei.focused_panel = Panel::Lei;
  lei.trace_possible = lei.untrace_possible = lei.find_source_possible = true;
  lei.elements_to_undefine = {"function F", "function G"};
  lei.visited_past = lei.visited_future = true;

  // CustomizeToolbar goes off with the toolbar hidden and Minimize with the window minimised. The
  // three toggles must stay on, or a hidden pane could not be brought back.
  CommandContext hidden;  // a file open, side panels and toolbar hidden, minimised, no dialog
  hidden.current_editor = kWritable;
  hidden.editor_area_shown = hidden.editor_column_shown = true;
  hidden.file_tree_shown = hidden.lei_shown = hidden.toolbar_shown = false;
  hidden.minimized = true;

  // The Teacher row is X in every column, so this state matters for visibility rather than
  // enabling: it is the one where the item is shown.
  CommandContext teacher;  // teacher mode on, its window installed
  teacher.hooked = {Id::Settings, Id::Teacher};
  teacher.teacher_mode = true;

  // The order is that of the characters in each kEnabled row. A new state needs one more
  // character, at the same position, in every row.
  return {{"bare", bare},         {"editor", editor}, {"listener", listener},
          {"strange", strange},   {"file-info", file_info}, {"no-area", no_area},
          {"lei", lei},           {"hidden", hidden}, {"teacher", teacher}};
}

// X enabled, . disabled; the columns are the states above, in order.
const std::map<CommandId, const char*> kEnabled = {
    //                            bare editor listener strange file-info no-area lei hidden teacher
    {Id::FileAttributes,     ".XXXXX..."},
    {Id::Settings,           ".XX.....X"},
    {Id::Exit,               "XXXXXXXXX"},
    {Id::Cut,                ".X......."},
    {Id::Copy,               ".X.X....."},
    {Id::Paste,              ".XX..X..."},
    {Id::SelectAll,          ".XXX....."},
    {Id::Undo,               ".X......."},
    {Id::Find,               ".XXX...X."},
    {Id::FindNext,           ".XXX...X."},
    {Id::FindReplace,        ".XX....X."},
    {Id::FindReplaceNext,    ".XX....X."},
    {Id::FindReplaceAll,     ".XX....X."},
    {Id::PreviousFile,       "..X...X.."},
    {Id::NextFile,           "....X.X.."},
    {Id::ToggleFileTree,     "XXXXXXXXX"},
    {Id::ToggleLei,          "XXXXXXXXX"},
    {Id::FocusEditor,        ".XXXXX.X."},
    {Id::FocusListener,      "XX.XX.XXX"},
    {Id::ToggleToolbar,      "XXXXXXXXX"},
    {Id::CustomizeToolbar,   "XXXXXXX.X"},
    {Id::Evaluate,           ".X......."},
    {Id::EvaluateAll,        ".XX.X..X."},
    {Id::LoadRequiredFiles,  ".XX.X..X."},
    {Id::Trace,              "......X.."},
    {Id::Untrace,            "......X.."},
    {Id::FindSource,         "......X.."},
    {Id::Undefine,           "......X.."},
    {Id::PreviousExpression, "..X......"},
    {Id::NextExpression,     ".....X..."},
    {Id::Minimize,           "XXXXXXX.X"},
    {Id::Teacher,            "XXXXXXXXX"},
    {Id::Help,               "XXXXXXXXX"},
    {Id::ReportBug,          "XXXXXXXXX"},
    {Id::About,              "XXXXXXXXX"},
};

// Each command's results are joined into one string and compared with its row. Evaluate, for
// example, gives '.' for "bare", 'X' for "editor" and '.' for the other seven: ".X.......". A
// failure thus shows the whole row at once.
TEST(WindowCommands, EveryCommandIsEnabledByItsRuleInEveryState) {
  const auto contexts = states();
  std::set<CommandId> covered;
  for (const ide::WindowCommand& command : ide::window_commands()) {
    auto it = kEnabled.find(command.id);
    ASSERT_NE(it, kEnabled.end()) << "no expected states for \"" << command.title << "\"";
    covered.insert(command.id);
    std::string got;
    for (const auto& [name, context] : contexts) got += ide::command_enabled_p(command.id, context) ? 'X' : '.';
    EXPECT_EQ(got, it->second) << "\"" << command.title << "\" over bare editor listener strange file-info "
                                  "no-area lei hidden teacher";
  }
  // Each id in covered was found in kEnabled, so equal sizes mean equal sets. The ASSERT above
  // catches a command without a row, this a row without a command.
  EXPECT_EQ(covered.size(), kEnabled.size()) << "an expected row names a command the table lacks";
}

TEST(WindowCommands, TitlesVisibilityAndReasonsFollowTheState) {
  const auto contexts = states();
  for (const auto& [name, context] : contexts) {
    const bool hidden = std::string(name) == "hidden";
    EXPECT_EQ(ide::command_title(Id::ToggleFileTree, context), hidden ? "Show Left Pane" : "Hide Left Pane") << name;
    EXPECT_EQ(ide::command_title(Id::ToggleLei, context), hidden ? "Show Right Pane" : "Hide Right Pane") << name;
    EXPECT_EQ(ide::command_title(Id::ToggleToolbar, context), hidden ? "Show Toolbar" : "Hide Toolbar") << name;
    // Teacher is offered only in teacher mode with the teacher window installed; nothing else hides.
    for (const ide::WindowCommand& command : ide::window_commands())
      EXPECT_EQ(ide::command_visible_p(command.id, context), command.id != Id::Teacher || std::string(name) == "teacher")
          << command.title << " in " << name;
  }
  // The item needs both the installed window and teacher mode; each half is tried alone here,
  // since the states above have both or neither.
  CommandContext c;
  c.hooked = {Id::Teacher};
  EXPECT_FALSE(ide::command_visible_p(Id::Teacher, c)) << "installed, but teacher mode is off";
  c = {};
  c.teacher_mode = true;
  EXPECT_FALSE(ide::command_visible_p(Id::Teacher, c)) << "teacher mode without the teacher window";

  c = {};
  // The title depends on how many elements are selected: none gives the bare word, one adds its
  // name, two or more give an ellipsis.
  EXPECT_EQ(ide::command_title(Id::Undefine, c), "Undefine");
  // The ampersand must come through unchanged. Qt reads a single & in an action's text as a
  // mnemonic mark, but this title is the plain text.
  c.elements_to_undefine = {"function R&D"};
  EXPECT_EQ(ide::command_title(Id::Undefine, c), "Undefine function R&D");
  c.elements_to_undefine << "class POINT";
  EXPECT_EQ(ide::command_title(Id::Undefine, c), QString::fromUtf8("Undefine\u2026"));

  c = {};
  EXPECT_EQ(ide::command_disabled_reason(Id::Settings, c), "The preferences window is not part of this build.");
  EXPECT_EQ(ide::command_disabled_reason(Id::FileAttributes, c), "The file attributes dialog is not part of this build.");
  // No file is open in this context, and the reason for FileAttributes still becomes empty: it
  // speaks of the absent dialog alone.
  c.hooked = {Id::Settings};
  c.file_attributes_dialog = true;
  EXPECT_EQ(ide::command_disabled_reason(Id::Settings, c), "");
  EXPECT_EQ(ide::command_disabled_reason(Id::FileAttributes, c), "");
}

// A set's insert returns false in second for a value already there, so a repeated id, title,
// toolbar name or place fails at the row that repeats it.
TEST(WindowCommands, ATitleOrAToolbarNameNamesOneCommand) {
  std::set<CommandId> ids;
  std::set<QString> titles, buttons;
  std::set<int> places;
  for (const ide::WindowCommand& command : ide::window_commands()) {
    EXPECT_TRUE(ids.insert(command.id).second) << command.title;
    EXPECT_TRUE(titles.insert(QString::fromUtf8(command.title)).second) << command.title;
    EXPECT_EQ(ide::command_by_title(QString::fromUtf8(command.title)), command.id) << command.title;
    if (command.toolbar) {
      EXPECT_TRUE(buttons.insert(command.toolbar->name).second) << command.toolbar->name;
      EXPECT_TRUE(places.insert(command.toolbar->place).second) << command.toolbar->name;
      // Addresses are compared, not contents: the lookup must return the row stored in the table
      // itself, so window_commands() cannot hand out a fresh copy.
      EXPECT_EQ(ide::toolbar_command(command.toolbar->name), &command);
    }
  }
  EXPECT_EQ(ide::command_by_title("Show Left Pane"), std::nullopt) << "a command is named by its base title";
  EXPECT_EQ(ide::command_by_title("EVALUATE"), std::nullopt) << "a button's name is no menu title";
  // Fixes both which commands have a button and their order from left to right, so adding or
  // moving a button means changing this list.
  QStringList order;
  for (const ide::WindowCommand* command : ide::ide_interface_toolbar_items()) order << command->toolbar->name;
  EXPECT_EQ(order, (QStringList{"EVALUATE", "EVALUATE-ALL", "LOAD-FILES", "TRACE", "UNTRACE", "FIND-SOURCE",
                                "HISTORY-BACK", "HISTORY-FORTH", "TOGGLE-FILE-TREE", "TOGGLE-LEI"}));
}

// The window builds every row: its item in its menu with its accelerator, its button with the
// row's text and tooltip, one action per command, nothing else in the menus.
TEST(WindowCommands, TheWindowsMenusAndToolbarAreTheTable) {
  // Preferences left by an earlier run could change the window's toolbar or panes. The temporary
  // QSettings is destroyed at the end of the statement, which writes the cleared file before the
  // window is built.
  QSettings(QString::fromStdString(shell::preferences_file(shell::product_path(shell::kProduct))),
            QSettings::IniFormat)
      .clear();
  // Declared before the window that uses it, so it is destroyed after it.
  model::EmbeddedListenerBackend backend{"VX1", "CL-USER"};
  ide::IdeInterface window{backend, ide::CourseSummary{"VX1", 1, "One"}};
  int items = 0;
  // Separators are not counted. Together with the check below that each command's item is in its
  // own menu, the equal total rules out extra items.
  for (const ide::MenuEntry& menu : ide::window_menus())
    for (QAction* a : window.menu(menu.id)->actions()) items += a->isSeparator() ? 0 : 1;
  EXPECT_EQ(items, static_cast<int>(ide::window_commands().size()));
  for (const ide::WindowCommand& command : ide::window_commands()) {
    QAction* item = window.action(command.id);
    ASSERT_NE(item, nullptr) << command.title;
    EXPECT_TRUE(window.menu(command.menu)->actions().contains(item)) << command.title;
    EXPECT_EQ(item->shortcut(), QKeySequence(ide::command_accelerator(command))) << command.title;
    EXPECT_EQ(window.action(QString::fromUtf8(command.title)), item);
    QAction* button = window.toolbar_action(command.id);
    // A button must exist exactly when the row has a toolbar part. Rows without one leave the loop
    // just after, before the null pointer would be used.
    EXPECT_EQ(button != nullptr, command.toolbar.has_value()) << command.title;
    if (!button) continue;
    EXPECT_EQ(button->text(), command.toolbar->text);
    EXPECT_EQ(button->toolTip(), command.toolbar->tooltip);
    EXPECT_EQ(window.action(QString::fromLatin1(command.toolbar->name)), button);
  }
}

TEST(WindowCommands, TheEditItemsReadTheFocusedTextPane) {
  // The clipboard is filled first because paste_possible depends on its having text as well as on
  // the pane being writable.
  QApplication::clipboard()->setText("pasted");
  QLineEdit line("úterý");
  line.setSelection(0, 2);
  std::optional<CommandContext::TextPane> s = ide::text_pane_state(&line);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->selection && s->paste_possible && !s->empty && !s->read_only);
  // The clipboard and the selection stay as they were, so read-only alone turns paste off.
  line.setReadOnly(true);
  s = ide::text_pane_state(&line);
  EXPECT_TRUE(s->read_only && !s->paste_possible);
  CommandContext c;
  c.focused_text = s;
  EXPECT_FALSE(ide::command_enabled_p(Id::Cut, c)) << "nothing is cut from a read-only field";
  EXPECT_TRUE(ide::command_enabled_p(Id::Copy, c));

  QPlainTextEdit text;
  s = ide::text_pane_state(&text);
  EXPECT_TRUE(s->empty && !s->selection && !s->undo_available);
  // Inserted rather than set, because setPlainText resets the undo history and undo_available
  // would stay false.
  text.insertPlainText("(+ 1 2)");
  s = ide::text_pane_state(&text);
  EXPECT_TRUE(!s->empty && s->undo_available && s->paste_possible);
  // Cut acts on the selection, so SelectAll has to run first. The clipboard held "pasted" until
  // now, so finding the expression there shows that Cut replaced it.
  ide::text_pane_run(&text, Id::SelectAll);
  ide::text_pane_run(&text, Id::Cut);
  EXPECT_EQ(text.toPlainText(), "");
  EXPECT_EQ(QApplication::clipboard()->text(), "(+ 1 2)");

  QWidget plain;
  EXPECT_FALSE(ide::text_pane_state(&plain)) << "a pane that holds no text offers no Edit item";
  // With no widget focused the pointer is null; the answer is an empty optional, the same as for a
  // widget without text.
  EXPECT_FALSE(ide::text_pane_state(nullptr));
}

}  // namespace
