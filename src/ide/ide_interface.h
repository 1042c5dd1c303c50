#pragma once
// IDE-INTERFACE: the main window. A row of the file tree, the middle column and the language-elements
// panel; the middle column holds the editor area over the listener, and the helper line below.
// The class places the panes and routes between them (ide_interface.cpp); each other job has a
// file of its own: the commands (window_commands.* the table, command_actions.* menus and toolbar,
// ide_command_context.cpp what the enabling reads, ide_commands.cpp the commands' own work), the
// listener output from any thread (listener_output.*), the focus (focus_tracker.*), the inspected
// symbol (ide_inspected_symbol.cpp), the visited history (visited_history.*,
// ide_visited_history.cpp), the rebuild (ide_rebuild.cpp), the preferences (ide_settings.cpp), the
// file tree's routing (ide_file_nodes.cpp), the language-elements panel's (ide_lei.cpp) and the
// course callbacks (ide_course_callbacks.cpp).
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/course_files.h"
#include "model/evaluation.h"
#include "model/listener_backend.h"
#include "ide/focus_tracker.h"
#include "ide/listener_output.h"
#include "ide/preferences_set.h"
#include "ide/toolbar_states.h"
#include "ide/varnix_interface.h"
#include "ide/visited_history.h"
#include "ide/window_commands.h"
#include "model/language_elements.h"
#include "shell/lisp_data.h"

class QAction;
class QMenu;
class QMessageBox;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QVBoxLayout;

namespace ide {

class CodeEditor;
class CommandActions;
class FileInfoPanel;
class FileSwitchableLayout;
class FileTreeViewInterface;
class FindBar;
class HelperLine;
class LanguageElementsInterface;
class LeiCommands;
class ListenerEditor;
class ListenerLayout;

// What the title shows of the current course: "~a Lecture ~a: ~a".
struct CourseSummary {
  QString name;
  int lecture = 1;
  QString lecture_title;
};

constexpr int kIdeFileTreeMinWidth = 230;         // *IDE-FILE-TREE-MIN-WIDTH*
constexpr int kIdeLeiMinWidth = 200;              // *IDE-LEI-MIN-WIDTH*
constexpr int kIdeEditorListenerDefaultRatios[2] = {200, 100};  // *IDE-EDITOR-LISTENER-DEFAULT-RATIOS*

// Stored values as the window accepts them: a width below the minimum (or not a number) gives the
// minimum; ratios must be exactly two real numbers above zero, else the defaults.
// (The store keeps integers only, so a real ratio never reaches the window.)
int valid_panel_width(const shell::LispData& stored, int minimum);
std::pair<double, double> valid_editor_listener_ratios(const shell::LispData& stored);

constexpr int kIdeFocusTimerIntervalMs = 200;        // *IDE-FOCUS-TIMER-INTERVAL* (0.2 s)
constexpr int kIdeInterfaceUndefineTitlesLimit = 10;  // *IDE-INTERFACE-UNDEFINE-TITLES-LIMIT*

// IDE-INTERFACE-UNDEFINE-QUESTION: "Really undefine ~{~a~^, ~}~@[ and ~d more~]?" over at most
// the first ten titles.
QString ide_interface_undefine_question(const QStringList& titles);

// What the commands on language elements need from the language-elements panel (Trace, Untrace,
// Find Source, Undefine and the elements of the inspected symbol). Until that panel is built the
// window uses this interface; without one, those commands are disabled.
class ElementCommands {
 public:
  virtual ~ElementCommands() = default;
  virtual bool trace_enabled_p() { return false; }
  virtual bool untrace_enabled_p() { return false; }
  virtual bool find_source_enabled_p() { return false; }
  virtual void trace() {}
  virtual void untrace() {}
  virtual void find_source() {}
  // LEI-ELEMENTS-TO-UNDEFINE: the titles (LE-TITLE) of the elements the Undefine command takes.
  virtual QStringList elements_to_undefine() { return {}; }
  // LEI-UNDEFINE-CLICK.
  virtual void undefine() {}
  // LEI-SET-ELEMENTS-FOR-SYMBOL.
  virtual void set_elements_for_symbol(const QString& symbol) { (void)symbol; }
};

class IdeInterface : public QMainWindow, public VarnixInterface {
  Q_OBJECT

 public:
  // `file`: the course file to open first; without one the editor area starts hidden.
  IdeInterface(model::ListenerBackend& backend, CourseSummary course, std::optional<QString> file = std::nullopt,
               QWidget* parent = nullptr);
  ~IdeInterface() override;

  // Panes (readers of the window's slots).
  HelperLine* helper() const { return helper_editor_; }
  FileTreeViewInterface* file_tree_pane() const { return file_tree_; }
  LanguageElementsInterface* lei_pane() const { return lei_; }
  FindBar* find_bar() const { return find_bar_; }
  FileInfoPanel* file_info_pane() const { return file_info_; }
  QStackedWidget* editor_area() const { return editor_area_; }
  QWidget* editor_column() const { return editor_column_; }
  FileSwitchableLayout* file_panes() const { return file_panes_; }
  ListenerLayout* listener_layout() const { return listener_layout_; }
  QSplitter* content_layout() const { return content_layout_; }
  QSplitter* editor_layout() const { return editor_layout_; }
  // LISTENER: the visible listener.
  ListenerEditor* listener() const;

  // WRITE-TO-LISTENER on the window: each text above the prompt of the visible listener. Callable
  // from any thread; the write happens in the GUI thread and the caller waits for it.
  void write_to_listener(const std::vector<std::string>& texts, model::OutputKind kind = model::OutputKind::Normal);
  // The same for values of the model, printed readably (PRIN1) or not (PRINC) on the calling thread.
  void write_to_listener(const std::vector<model::Handle>& values, bool readablyp = true,
                         model::OutputKind kind = model::OutputKind::Normal);

  // Visibility of the panels.
  bool file_tree_visible_p() const;
  void set_file_tree_visible_p(bool visible);
  bool lei_visible_p() const;
  void set_lei_visible_p(bool visible);
  bool editor_visible_p() const;
  void set_editor_visible_p(bool visible);
  bool find_bar_visible_p() const;
  void set_find_bar_visible_p(bool visible);
  bool file_panes_visible_p() const;

  // ENSURE-EDITOR / ENSURE-FILE-INFO through SHOW-IN-EDITOR-AREA.
  void ensure_editor();
  void ensure_file_info();

  // UPDATE-INTERFACE-FOR-CURRENT-LECTURE.
  void update_interface_for_current_lecture(const CourseSummary& course);
  // The window's part of IDE-INTERFACE-REBUILD for another course or lecture: fresh listeners (one,
  // for the course's language), the editor column in the editor area, the new title.
  void rebuild(const CourseSummary& course);
  // IDE-INTERFACE-REBUILD for the course the preferences now name: the editors saved and closed,
  // the course made and loaded behind the progress dialog, the panes refilled for it, its first
  // file opened. False (with a message box) when the course could not be made.
  bool ide_interface_rebuild();
  // Saves every editor; when some could not be saved, asks whether to go on and lose their
  // changes (default "No"). True when nothing unsaved is left or the student agreed.
  bool unsaved_changes_may_go();

  // ---- settings (ide_settings.cpp) ----
  // PREFERENCES-CALLBACK: the modal preferences window; after Save each changed set's preferences
  // are applied and, when one asks for it, the window is rebuilt.
  void preferences_callback();
  // APPLY-PREFERENCE: for Appearance the saved font reaches the listeners, editors and helper
  // line, and every pane takes the saved theme colours; the other sets need the rebuild only.
  void apply_preference(PreferencesType type);

  // STORE-EDITOR-LISTENER-RATIOS and IDE-INTERFACE-STORE-PANEL-LAYOUT.
  void store_editor_listener_ratios();
  void store_panel_layout();

  // True once the steps that follow the first showing have run.
  bool shown_p() const { return shown_; }

  void update_element_theme_colors(std::optional<Theme> theme = std::nullopt) override;

  // ---- files ----
  // Opens (or selects) a course file in the editor area.
  CodeEditor* open_file(const QString& path);
  CodeEditor* current_editor() const;
  // IDE-INTERFACE-SHOW-NODE: a file tree node shown; a source in its editor, anything else (a
  // folder, a document) on the file-information panel.
  void show_node(const QString& node);
  // SHOW-FILE-INFO: the node's large icon and label, and "Open" for a document.
  void show_file_info(const QString& node);
  // The tree's action (double click, Return): a source opened with the focus in its editor, a
  // document opened with the system's viewer.
  void node_action(const QString& node);
  // The node the file-information panel shows.
  const QString& file_info_node() const { return file_info_node_; }

  // ---- find bar ----
  // SHOW-FIND-BAR: without a mode, the present one if the bar is shown, else find mode.
  void show_find_bar(std::optional<bool> replacing = std::nullopt);
  // IDE-INTERFACE-FIND-BAR-READY-P.
  bool find_bar_ready_p(bool replacing = false) const;

  // ---- commands (the table in window_commands.h) ----
  QAction* action(CommandId id) const;          // the menu item
  QAction* toolbar_action(CommandId id) const;  // the toolbar button, null for a command without one
  QMenu* menu(MenuId id) const;
  // A menu item by its base title ("Evaluate Expression", "Hide Left Pane" whatever its present
  // title), a toolbar button by its name ("EVALUATE"), a menu by its title: as a person names them.
  QAction* action(const QString& name) const;
  QMenu* menu(const QString& title) const;
  QToolBar* toolbar() const;
  // What the enabling rules look at, read from the window now.
  CommandContext command_context() const;
  // Recomputes the enabled states and the titles of every item and button.
  void update_command_states();
  // The menu title of an action without Qt's mnemonic escapes.
  static QString action_title(const QAction* action);

  // Enabling rules.
  bool can_find_p() const;
  bool can_find_and_replace_p() const;
  bool can_compile_p() const;
  bool can_compile_file_p() const;

  void eval_current_expression();
  void eval_buffer();
  void compile_all_callback();  // "Load Required Files"
  void file_attributes_callback();
  void undefine_callback();
  // The confirmation of Undefine; the window owns it; default button No.
  std::unique_ptr<QMessageBox> make_undefine_confirmation(const QString& question);

  void set_element_commands(ElementCommands* commands) { element_commands_ = commands; }
  ElementCommands* element_commands() const { return element_commands_; }
  // The file-attributes dialog: given file, metadata and read-only reason, the new metadata when
  // confirmed. The window installs its own FileAttributesInterface.
  using FileAttributesDialog =
      std::function<std::optional<model::FileMetadata>(const QString&, const model::FileMetadata&, model::ReadOnlyReason)>;
  void set_file_attributes_dialog(FileAttributesDialog dialog) {
    file_attributes_dialog_ = std::move(dialog);
    update_command_states();
  }
  // Commands whose windows other parts of the program build (Settings, Teacher): until a hook is
  // installed the item is disabled, its tooltip giving the reason. The title form resolves the
  // item's title through the table, as a shortcut file does.
  void set_command_hook(CommandId id, std::function<void()> hook);
  void set_command_hook(const QString& title, std::function<void()> hook);
  void run_command_hook(CommandId id);

  // ---- toolbar ----
  shell::LispData toolbar_states() const;  // as arranged now
  void apply_toolbar_states(const shell::LispData& states);
  void customize_toolbar();
  bool toolbar_visible_p() const;
  void set_toolbar_visible_p(bool visible);

  // ---- focus (focus_tracker.h) ----
  QWidget* panel_with_focus() const { return focus_->panel_with_focus(); }
  QWidget* focused_panel() const { return focus_->focused_panel(); }
  void note_focus(QWidget* panel) { focus_->note(panel); }
  void check_focus() { focus_->check(); }
  bool focus_timer_needed_p() const { return focus_->timer_needed_p(); }
  bool focus_timer_running_p() const { return focus_->timer_running_p(); }
  void update_focus_timer() { focus_->update_timer(); }

  // ---- inspected symbol ----
  void set_inspected_symbol(const QString& symbol, bool operatorp = true);
  const QString& inspected_symbol() const { return inspected_symbol_; }

  // ---- visited history (visited_history.h) ----
  void note_visit(const QString& node);
  void history_step(bool back);
  void history_back() { history_step(true); }
  void history_forth() { history_step(false); }
  const QString& visited_node() const { return visits_.node(); }
  const std::deque<QString>& visited_past() const { return visits_.past(); }
  const std::deque<QString>& visited_future() const { return visits_.future(); }
  void clear_visited_history();

 Q_SIGNALS:
  void interface_shown();
  // The course callbacks, in the GUI thread: an evaluation ended (the language-elements panel
  // redisplays); a file was loaded or its definitions undone (its file-tree node refreshes).
  void course_evaluated();
  void course_file_changed(const QString& file);
  // After a rebuild on another course or lecture: the panels of the course refill themselves.
  void rebuilt();
  // A file's attributes were saved: its node in the file tree is redrawn.
  void file_attributes_changed(const QString& file);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build_panes();
  void after_shown();
  void set_content_layout_description(bool file_tree_visible, bool lei_visible);
  void rebuild_content_layout(bool file_tree_visible, bool lei_visible);
  void release_visible_side_panels();
  void set_editor_layout_description(bool editor_visible);
  void rebuild_editor_layout(bool editor_visible);
  void show_in_editor_area(QWidget* child);
  // IDE-INTERFACE-INSTALL-COURSE-CALLBACKS; WRITE-MESSAGES-TO-LISTENER.
  void install_course_callbacks();
  void write_messages_to_listener();
  void build_commands();
  void connect_file_tree();
  void note_file_changed(const QString& path);
  void show_visited_node(const QString& node);
  void editor_switched(CodeEditor* editor);
  void connect_lei();
  void show_element_source(const model::ElementSource& source);

  model::ListenerBackend& backend_;
  CourseSummary course_;
  bool shown_ = false;
  bool closed_ = false;
  std::optional<double> hidden_editor_ratio_;  // HIDDEN-PANEL-SIZES :EDITOR

  HelperLine* helper_editor_ = nullptr;
  FileTreeViewInterface* file_tree_ = nullptr;
  LanguageElementsInterface* lei_ = nullptr;
  QSplitter* content_layout_ = nullptr;
  QWidget* middle_column_ = nullptr;
  QSplitter* editor_layout_ = nullptr;
  QStackedWidget* editor_area_ = nullptr;
  QWidget* editor_column_ = nullptr;
  FindBar* find_bar_ = nullptr;
  FileInfoPanel* file_info_ = nullptr;
  FileSwitchableLayout* file_panes_ = nullptr;
  ListenerLayout* listener_layout_ = nullptr;

  CommandActions* commands_ = nullptr;
  QStringList changed_files_;             // files whose tree node is redrawn at the next turn
  QString file_info_node_;
  ElementCommands* element_commands_ = nullptr;
  std::unique_ptr<LeiCommands> lei_commands_;  // the panel's commands, unless others were set
  FileAttributesDialog file_attributes_dialog_;
  std::unique_ptr<FocusTracker> focus_;
  QString inspected_symbol_;
  VisitedHistory visits_;
  ListenerOutput listener_output_;
};

}  // namespace ide
