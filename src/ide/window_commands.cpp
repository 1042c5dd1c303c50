/*
 * Holds the table of the main window's commands and the functions that look things up in it. A row
 * ties an id to its menu, texts, optional toolbar button and plain function pointers. The enabling
 * rules and changing titles read only a CommandContext, while the run functions act on the live
 * window. Queries such as command_enabled_p find the row by id and call its pointer on the context
 * they are given. The toolbar list is made of pointers into the same table, sorted by place.
 */
#include "ide/window_commands.h"

#include <QApplication>
#include <algorithm>
#include <stdexcept>

#include "ide/about_windows.h"
#include "ide/bug_report.h"
#include "ide/code_editor.h"
#include "ide/edit_commands.h"
#include "ide/find_bar.h"
#include "ide/ide_interface.h"
#include "ide/listener_editor.h"

namespace ide {

using Context = CommandContext;

namespace {

// ---- enabling rules ----

bool always(const Context&) { return true; }
// IDE-INTERFACE-CAN-FIND-P: the editor area is shown and shows the editor column.
bool can_find(const Context& c) { return c.editor_area_shown && c.editor_column_shown; }
// IDE-INTERFACE-CAN-FIND-AND-REPLACE-P: and the current editor's file is not read-only.
bool can_find_and_replace(const Context& c) {
  // can_find looks only at what the window shows and says nothing about an open file, so the
  // optional is tested before it is read.
  return can_find(c) && c.current_editor && !c.current_editor->read_only;
}
// IDE-INTERFACE-CAN-COMPILE-P: a code editor has the focus and its file may be evaluated.
bool can_compile(const Context& c) { return c.focused_editor && c.focused_editor->compilable; }
// IDE-INTERFACE-CAN-COMPILE-FILE-P: the editor area is shown and the current file may be evaluated.
bool can_compile_file(const Context& c) {
  // Unlike can_compile this asks for no keyboard focus, so the whole file can be evaluated while,
  // say, the listener has the focus.
  return c.editor_area_shown && c.current_editor && c.current_editor->compilable;
}
bool has_editor(const Context& c) { return c.current_editor.has_value(); }
bool has_past(const Context& c) { return c.visited_past; }
bool has_future(const Context& c) { return c.visited_future; }
bool can_trace(const Context& c) { return c.trace_possible; }
bool can_untrace(const Context& c) { return c.untrace_possible; }
bool can_find_source(const Context& c) { return c.find_source_possible; }

// The toolkit's active-pane tests for the Edit items.
bool can_cut(const Context& c) { return c.focused_text && c.focused_text->selection && !c.focused_text->read_only; }
// Copying leaves the text alone, so a read-only pane allows it, where can_cut does not.
bool can_copy(const Context& c) { return c.focused_text && c.focused_text->selection; }
// read_only is not consulted here; paste_possible alone decides.
bool can_paste(const Context& c) { return c.focused_text && c.focused_text->paste_possible; }
bool can_select_all(const Context& c) { return c.focused_text && !c.focused_text->empty; }
bool can_undo(const Context& c) {
  return c.focused_text && c.focused_text->undo_available && !c.focused_text->read_only;
}

// ---- items that wait for a window another part of the program installs ----

bool settings_hooked(const Context& c) { return c.hooked_p(CommandId::Settings); }
// An empty string means there is nothing to explain. The test is the enabling rule itself, so a
// disabled Settings item has its reason.
QString settings_reason(const Context& c) {
  return settings_hooked(c) ? QString() : QString("The preferences window is not part of this build.");
}
bool file_attributes_enabled(const Context& c) { return has_editor(c) && c.file_attributes_dialog; }
// Explains only a missing dialog. When the dialog is there but no editor is, the item is disabled
// and the reason stays empty.
QString file_attributes_reason(const Context& c) {
  return c.file_attributes_dialog ? QString() : QString("The file attributes dialog is not part of this build.");
}
// "Teacher" is in the Window menu only while teacher mode is on and the teacher window is installed.
bool teacher_shown(const Context& c) { return c.hooked_p(CommandId::Teacher) && c.teacher_mode; }

// ---- titles that follow the state ----

QString file_tree_title(const Context& c) { return c.file_tree_shown ? "Hide Left Pane" : "Show Left Pane"; }
QString lei_title(const Context& c) { return c.lei_shown ? "Hide Right Pane" : "Show Right Pane"; }
QString toolbar_title(const Context& c) { return c.toolbar_shown ? "Hide Toolbar" : "Show Toolbar"; }
QString undefine_title(const Context& c) {
  const QStringList& titles = c.elements_to_undefine;
  if (titles.isEmpty()) return "Undefine";
  // One element is named in the title, so a single "foo" gives "Undefine foo"; two or more give
  // the ellipsis form without names.
  return titles.size() == 1 ? "Undefine " + titles.front() : QString::fromUtf8("Undefine\u2026");
}

// ---- actions ----

void on_focus(IdeInterface&, CommandId command) { text_pane_run(QApplication::focusWidget(), command); }

// Either searches or opens the bar, never both: when the bar is not ready this use only shows it,
// and the search has to be asked for again.
void find_next(IdeInterface& w) {
  if (w.find_bar_ready_p()) w.find_bar()->find_next();
  else w.show_find_bar();
}
// The same true goes to the readiness test and to the opening, so both ask for the kind of bar
// that the Find & Replace row opens.
void find_replace_next(IdeInterface& w) {
  if (w.find_bar_ready_p(true)) w.find_bar()->replace();
  else w.show_find_bar(true);
}
void find_replace_all(IdeInterface& w) {
  if (w.find_bar_ready_p(true)) w.find_bar()->replace_all();
  else w.show_find_bar(true);
}
// The pointer to member lets Trace, Untrace and Find Source share one null test; without element
// commands the call does nothing.
void with_elements(IdeInterface& w, void (ElementCommands::*command)()) {
  if (ElementCommands* e = w.element_commands()) (e->*command)();
}
// The enabling rules judged a context of copied values. The live listener is asked again here, so
// a step past either end of its history does nothing.
void listener_history(IdeInterface& w, bool back) {
  ListenerEditor* l = w.listener();
  if (!l) return;
  if (back && l->history_back_p()) l->history_back();
  if (!back && l->history_forth_p()) l->history_forth();
}

using Id = CommandId;
using M = MenuId;
// Gives the group_start column a readable value: a row with group has a separator before it, a row
// with false continues the group above.
constexpr bool group = true;

// The rows in menu order; a toolbar button's place orders the toolbar.
const std::vector<WindowCommand> kCommands = {
    {Id::FileAttributes, M::File, false, "File Attributes...", "", "", {}, file_attributes_enabled,
     [](IdeInterface& w) { w.file_attributes_callback(); }, nullptr, nullptr, file_attributes_reason},
    {Id::Settings, M::File, group, "Settings...", "", "", {}, settings_hooked,
     [](IdeInterface& w) { w.run_command_hook(Id::Settings); }, nullptr, nullptr, settings_reason},
    {Id::Exit, M::File, group, "Exit", "Ctrl+Q", "Ctrl+Q", {}, always, [](IdeInterface& w) { w.close(); }},

    {Id::Cut, M::Edit, false, "Cut", "", "", {}, can_cut, [](IdeInterface& w) { on_focus(w, Id::Cut); }},
    {Id::Copy, M::Edit, false, "Copy", "", "", {}, can_copy, [](IdeInterface& w) { on_focus(w, Id::Copy); }},
    {Id::Paste, M::Edit, false, "Paste", "", "", {}, can_paste, [](IdeInterface& w) { on_focus(w, Id::Paste); }},
    {Id::SelectAll, M::Edit, false, "Select All", "", "", {}, can_select_all,
     [](IdeInterface& w) { on_focus(w, Id::SelectAll); }},
    {Id::Undo, M::Edit, false, "Undo", "", "", {}, can_undo, [](IdeInterface& w) { on_focus(w, Id::Undo); }},
    {Id::Find, M::Edit, group, "Find\u2026", "Ctrl+F", "Ctrl+F", {}, can_find,
     [](IdeInterface& w) { w.show_find_bar(); }},
    {Id::FindNext, M::Edit, false, "Find Next", "Ctrl+G", "Ctrl+G", {}, can_find, find_next},
    {Id::FindReplace, M::Edit, false, "Find & Replace\u2026", "Ctrl+Shift+F", "Ctrl+Shift+F", {},
     can_find_and_replace, [](IdeInterface& w) { w.show_find_bar(true); }},
    {Id::FindReplaceNext, M::Edit, false, "Find & Replace Next", "Ctrl+Shift+G", "Ctrl+Shift+G", {},
     can_find_and_replace, find_replace_next},
    {Id::FindReplaceAll, M::Edit, false, "Find & Replace All\u2026", "", "", {}, can_find_and_replace,
     find_replace_all},

    {Id::PreviousFile, M::View, false, "Previous File", "Alt+Left", "Ctrl+Meta+Left",
     ToolbarButton{"HISTORY-BACK", "Previous", "Previously visited file", 7}, has_past,
     [](IdeInterface& w) { w.history_back(); }},
    {Id::NextFile, M::View, false, "Next File", "Alt+Right", "Ctrl+Meta+Right",
     ToolbarButton{"HISTORY-FORTH", "Next", "Next visited file", 8}, has_future,
     [](IdeInterface& w) { w.history_forth(); }},
    {Id::ToggleFileTree, M::View, group, "Hide Left Pane", "Ctrl+L", "Ctrl+L",
     ToolbarButton{"TOGGLE-FILE-TREE", "Files", "Show or hide the file tree", 9}, always,
     [](IdeInterface& w) { w.set_file_tree_visible_p(!w.file_tree_visible_p()); }, file_tree_title},
    {Id::ToggleLei, M::View, false, "Hide Right Pane", "Ctrl+R", "Ctrl+R",
     ToolbarButton{"TOGGLE-LEI", "Lisp Image", "Show or hide the language elements panel", 10}, always,
     [](IdeInterface& w) { w.set_lei_visible_p(!w.lei_visible_p()); }, lei_title},
    {Id::FocusEditor, M::View, group, "Set Focus To Editor", "Ctrl+1", "Ctrl+1", {}, has_editor,
     [](IdeInterface& w) {
       // Tested although has_editor enables the row, because that rule reads a context filled
       // earlier and not the window as it is now.
       if (CodeEditor* e = w.current_editor()) e->setFocus();
     }},
    {Id::FocusListener, M::View, false, "Set Focus To Listener", "Ctrl+2", "Ctrl+2", {},
     [](const Context& c) { return !c.listener_focused; },
     [](IdeInterface& w) {
       // The enabling rule asks only that the listener lacks the focus, not that there is one, so
       // a null listener has to be handled here.
       if (ListenerEditor* l = w.listener()) l->setFocus();
     }},
    {Id::ToggleToolbar, M::View, group, "Hide Toolbar", "", "Ctrl+Alt+T", {}, always,
     [](IdeInterface& w) { w.set_toolbar_visible_p(!w.toolbar_visible_p()); }, toolbar_title},
    {Id::CustomizeToolbar, M::View, false, "Customize Toolbar\u2026", "", "", {},
     [](const Context& c) { return c.toolbar_shown; }, [](IdeInterface& w) { w.customize_toolbar(); }},

    {Id::Evaluate, M::Code, false, "Evaluate Expression", "Ctrl+Return", "Ctrl+Return",
     ToolbarButton{"EVALUATE", "Evaluate", "Evaluate the current expression", 1}, can_compile,
     [](IdeInterface& w) { w.eval_current_expression(); }},
    {Id::EvaluateAll, M::Code, false, "Evaluate All Expressions", "Ctrl+Shift+Return", "Ctrl+Shift+Return",
     ToolbarButton{"EVALUATE-ALL", "Evaluate All", "Evaluate all expressions in the file", 2}, can_compile_file,
     [](IdeInterface& w) { w.eval_buffer(); }},
    {Id::LoadRequiredFiles, M::Code, false, "Load Required Files", "", "",
     ToolbarButton{"LOAD-FILES", "Load Files", "Load the files required by the current file", 3}, can_compile_file,
     [](IdeInterface& w) { w.compile_all_callback(); }},
    {Id::Trace, M::Code, group, "Trace", "", "",
     ToolbarButton{"TRACE", "Trace", "Trace selected functions and methods", 4}, can_trace,
     [](IdeInterface& w) { with_elements(w, &ElementCommands::trace); }},
    {Id::Untrace, M::Code, false, "Untrace", "", "",
     ToolbarButton{"UNTRACE", "Untrace", "Untrace selected functions and methods", 5}, can_untrace,
     [](IdeInterface& w) { with_elements(w, &ElementCommands::untrace); }},
    {Id::FindSource, M::Code, false, "Find Source", "F12", "Ctrl+J",
     ToolbarButton{"FIND-SOURCE", "Find Source", "Select the source of selected item in Editor", 6}, can_find_source,
     [](IdeInterface& w) { with_elements(w, &ElementCommands::find_source); }},
    {Id::Undefine, M::Code, group, "Undefine", "", "", {},
     [](const Context& c) { return !c.elements_to_undefine.isEmpty(); },
     [](IdeInterface& w) { w.undefine_callback(); }, undefine_title},
    {Id::PreviousExpression, M::Code, group, "Previous Expression", "Ctrl+Up", "Ctrl+Up", {},
     [](const Context& c) { return c.listener_focused && c.listener_older_input; },
     [](IdeInterface& w) { listener_history(w, true); }},
    {Id::NextExpression, M::Code, false, "Next Expression", "Ctrl+Down", "Ctrl+Down", {},
     [](const Context& c) { return c.listener_focused && c.listener_newer_input; },
     [](IdeInterface& w) { listener_history(w, false); }},

    // The window menu, which this platform's toolkit does not keep itself, has its place in the
    // menu bar.
    {Id::Minimize, M::Window, false, "Minimize", "Ctrl+M", "Ctrl+M", {},
     [](const Context& c) { return !c.minimized; }, [](IdeInterface& w) { w.showMinimized(); }},
    {Id::Teacher, M::Window, false, "Teacher", "", "", {}, always,
     [](IdeInterface& w) { w.run_command_hook(Id::Teacher); }, nullptr, teacher_shown},

    {Id::Help, M::Help, false, "VX Varnix Help\u2026", "", "", {}, always,
     [](IdeInterface& w) { varnix_help_callback(&w); }},
    {Id::ReportBug, M::Help, group, "Report Bug\u2026", "", "", {}, always, [](IdeInterface&) { report_bug_callback(); }},
    {Id::About, M::Help, group, "About VX Varnix", "", "", {}, always, [](IdeInterface&) { display_about_window(); }},
};

}  // namespace

const std::vector<MenuEntry>& window_menus() {
  static const std::vector<MenuEntry> menus = {{M::File, "File"}, {M::Edit, "Edit"}, {M::View, "View"},
                                               {M::Code, "Code"}, {M::Window, "Window"}, {M::Help, "Help"}};
  return menus;
}

// The rows are const and last as long as the program, so callers may keep references and pointers
// to them. The table is built during static initialisation; calling this from another source
// file's static initialiser may come before that.
const std::vector<WindowCommand>& window_commands() { return kCommands; }

// Looks through the rows in order. An id added to the enum without a row compiles but throws here,
// and so do the command_ queries that take an id; add the row together with the id.
const WindowCommand& window_command(CommandId id) {
  for (const WindowCommand& c : kCommands)
    if (c.id == id) return c;
  throw std::logic_error("a window command without a row in the table");
}

// Compares the whole base title, case and ellipsis included: "Find" matches nothing because that
// row's title ends in an ellipsis, and "Show Left Pane" matches nothing because the base title is
// "Hide Left Pane". Base titles must stay distinct, since the first match in menu order wins.
std::optional<CommandId> command_by_title(const QString& title) {
  for (const WindowCommand& c : kCommands)
    if (title == QString::fromUtf8(c.title)) return c.id;
  return std::nullopt;
}

// Says nothing about visibility: Teacher is enabled on every context, even one in which
// command_visible_p hides it, so a caller has to ask both.
bool command_enabled_p(CommandId id, const Context& context) { return window_command(id).enabled(context); }

bool command_visible_p(CommandId id, const Context& context) {
  const WindowCommand& c = window_command(id);
  return !c.visible || c.visible(context);
}

QString command_title(CommandId id, const Context& context) {
  const WindowCommand& c = window_command(id);
  // With lei_shown false, ToggleLei gives "Show Right Pane" here, while its base title, the one
  // command_by_title knows, stays "Hide Right Pane".
  return c.title_now ? c.title_now(context) : QString::fromUtf8(c.title);
}

QString command_disabled_reason(CommandId id, const Context& context) {
  const WindowCommand& c = window_command(id);
  // The enabling rule is not asked here. An empty result therefore does not mean that the command
  // is enabled, only that its row offers no reason.
  return c.disabled_reason ? c.disabled_reason(context) : QString();
}

QString command_accelerator([[maybe_unused]] const WindowCommand& command) {
  // Qt's "Ctrl" is the command key on macOS and "Meta" the control key.
#ifdef Q_OS_MACOS
  return QString::fromLatin1(command.mac_accelerator);
#else
  // The two columns can differ: Find Source is F12 here and Ctrl+J in the other, and Toggle
  // Toolbar has no key here at all.
  return QString::fromLatin1(command.accelerator);
#endif
}

const std::vector<const WindowCommand*>& ide_interface_toolbar_items() {
  // Built once, on the first call. The loop takes rows by reference, so the stored addresses are
  // those of the table's own rows and not of copies.
  static const std::vector<const WindowCommand*> items = [] {
    std::vector<const WindowCommand*> out;
    for (const WindowCommand& c : kCommands)
      if (c.toolbar) out.push_back(&c);
    // The table is in menu order, where Previous File with place 7 comes before Evaluate with
    // place 1; sorting puts Evaluate first. Rows without a button were left out above, so toolbar
    // can be read without a test. std::sort does not keep the order of equals, so places must stay
    // distinct, as 1 to 10 are now.
    std::sort(out.begin(), out.end(),
              [](const WindowCommand* a, const WindowCommand* b) { return a->toolbar->place < b->toolbar->place; });
    return out;
  }();
  return items;
}

// An unknown name gives null, where window_command throws for an unknown id, so the caller must
// test the result. The match is exact, so a renamed button is no longer found under the name
// stored before.
const WindowCommand* toolbar_command(const QString& name) {
  for (const WindowCommand* c : ide_interface_toolbar_items())
    if (name == QLatin1String(c->toolbar->name)) return c;
  return nullptr;
}

}  // namespace ide
