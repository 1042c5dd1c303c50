#pragma once
// LANGUAGE-ELEMENTS-INTERFACE: the right-hand panel of the main window. Its tabs "Details",
// "Browser" and "Value" show the current elements as text, every element of the course package
// (the selection being the current elements) and the value inspector. It keeps a back/forward
// history of the current elements (a run of browser clicks is one step) and carries out Trace,
// Untrace, Find Source and Undefine on them.
#include <QFrame>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/language_elements.h"

class QAction;
class QTabWidget;
class QToolBar;

namespace ide {

class LanguageElementInfoPane;
class LanguageElementsBrowser;
class ValueInspector;

class LanguageElementsInterface : public QFrame {
  Q_OBJECT
 public:
  using Elements = std::vector<model::ElementRow>;

  explicit LanguageElementsInterface(QWidget* parent = nullptr);

  // The three callbacks the main window gives: show an element's source, send a value to the
  // listener, show a warning.
  void set_find_source_callback(std::function<void(const model::ElementSource&)> callback) {
    find_source_ = std::move(callback);
  }
  void set_put_to_listener_callback(std::function<void(const model::Handle&)> callback);
  void set_warning_callback(std::function<void(const QString&)> callback) { warning_ = std::move(callback); }
  // What a choice among several definitions asks ("Choose a definition:"); the default is a list
  // dialog, tests may answer it. Returns the chosen index, or none when cancelled.
  void set_element_prompt(std::function<std::optional<int>(const QStringList& titles)> prompt) {
    prompt_ = std::move(prompt);
  }

  // LEI-ELEMENTS and (SETF LEI-ELEMENTS).
  const Elements& elements() const;
  bool elements_bound_p() const { return elements_.has_value(); }
  void set_elements(const Elements& elements, bool update_history = true, bool browser_p = false);
  void set_elements_for_symbol(const QString& symbol);
  void redisplay(bool refresh = true);
  void create_callback();
  void destroy_callback();

  void seal_browser_step();
  bool browser_step_open_p() const { return browser_step_open_; }
  void history_back();
  void history_forth();
  bool has_past() const { return !past_.empty(); }
  bool has_future() const { return !future_.empty(); }
  const std::deque<Elements>& past() const { return past_; }
  // A new course: no elements, no past or future, no open browser step.
  void clear_history();

  // INFO-PANE, BROWSER-PANE or VALUE-PANE.
  QString active_pane_name() const;
  void set_active_pane(const QString& name);
  // The current elements when Details or Browser is selected, else none.
  Elements target_elements() const;

  void trace_click();
  void untrace_click();
  void find_source_click();
  void undefine_click();
  bool undefine_enabled_p() const { return !elements_to_undefine().empty(); }
  Elements elements_to_undefine() const;
  bool has_find_source_callback() const { return static_cast<bool>(find_source_); }

  // The panel lost the keyboard focus: the browser step closes.
  void focus_lost() { seal_browser_step(); }

  LanguageElementInfoPane* info_pane() const { return info_; }
  LanguageElementsBrowser* browser_pane() const { return browser_; }
  ValueInspector* value_pane() const { return value_; }
  QTabWidget* tabs() const { return tabs_; }
  // A tab toolbar's button: HISTORY-BACK, HISTORY-FORTH or UNDEFINE of INFO-PANE or BROWSER-PANE.
  QAction* tab_action(const QString& pane, const QString& name) const;

 Q_SIGNALS:
  // The current elements or what the commands may act on changed (the window's toolbar follows).
  void commands_changed();

 private:
  struct TabToolbar {
    QToolBar* bar = nullptr;
    QAction* back = nullptr;
    QAction* forth = nullptr;
    QAction* undefine = nullptr;
  };
  TabToolbar make_toolbar(const QString& name);
  void store_elements(const Elements& elements);
  void update_toolbar();
  std::optional<int> prompt_for_element(const Elements& elements);

  QTabWidget* tabs_ = nullptr;
  LanguageElementInfoPane* info_ = nullptr;
  LanguageElementsBrowser* browser_ = nullptr;
  ValueInspector* value_ = nullptr;
  TabToolbar info_toolbar_;
  TabToolbar browser_toolbar_;
  std::optional<Elements> elements_;  // unbound until the first store
  std::deque<Elements> past_;         // newest first
  std::deque<Elements> future_;       // nearest first
  bool browser_step_open_ = false;
  std::function<void(const model::ElementSource&)> find_source_;
  std::function<void(const QString&)> warning_;
  std::function<std::optional<int>(const QStringList&)> prompt_;
};

}  // namespace ide
