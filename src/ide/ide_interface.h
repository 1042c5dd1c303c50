#pragma once
// IDE-INTERFACE: the main window. A row of the file tree, the middle column and the language-elements
// panel; the middle column holds the editor area over the listener, and the helper line below.
#include <QMainWindow>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "ide/listener_backend.h"
#include "ide/varnix_interface.h"

class QSplitter;
class QStackedWidget;
class QVBoxLayout;

namespace embedded {
class Value;
}

namespace ide {

class FileInfoPanel;
class FileSwitchableLayout;
class FileTreeViewInterface;
class FindBar;
class HelperLine;
class LanguageElementsInterface;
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
int valid_panel_width(const QVariant& stored, int minimum);
std::pair<double, double> valid_editor_listener_ratios(const QVariant& stored);

class IdeInterface : public QMainWindow, public VarnixInterface {
  Q_OBJECT

 public:
  // `file`: the course file to open first; without one the editor area starts hidden.
  IdeInterface(ListenerBackend& backend, CourseSummary course, std::optional<QString> file = std::nullopt,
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
  void write_to_listener(const std::vector<std::string>& texts, OutputKind kind = OutputKind::Normal);
  // The same for Lisp values, printed readably (PRIN1) or not (PRINC) on the calling thread.
  void write_to_listener(const std::vector<embedded::Value>& values, bool readablyp = true,
                         OutputKind kind = OutputKind::Normal);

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

  // STORE-EDITOR-LISTENER-RATIOS and IDE-INTERFACE-STORE-PANEL-LAYOUT.
  void store_editor_listener_ratios();
  void store_panel_layout();

  // True once the steps that follow the first showing have run.
  bool shown_p() const { return shown_; }

  void update_element_theme_colors(std::optional<Theme> theme = std::nullopt) override;

 Q_SIGNALS:
  void interface_shown();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void build_panes();
  void after_shown();
  void set_content_layout_description(bool file_tree_visible, bool lei_visible);
  void rebuild_content_layout(bool file_tree_visible, bool lei_visible);
  void release_visible_side_panels();
  void set_editor_layout_description(bool editor_visible);
  void rebuild_editor_layout(bool editor_visible);
  void show_in_editor_area(QWidget* child);
  void write_texts_in_gui_thread(const std::vector<std::string>& texts, OutputKind kind);

  ListenerBackend& backend_;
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
};

}  // namespace ide
