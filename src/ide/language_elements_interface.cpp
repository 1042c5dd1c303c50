/*
 * Holds one list of current elements and keeps three tabs, two toolbars and a back/forward history
 * in step with it. Changes enter through set_elements(), which records the old list when asked,
 * stores the new one and calls redisplay() to pass it to the panes. A run of browser clicks is
 * folded into one history entry: the first click opens the step, and seal_browser_step() closes it
 * on a tab switch, a filter change, a history move or a loss of focus. Commands work on the
 * current elements through the model and then redisplay.
 */
#include "ide/language_elements_interface.h"

#include <QAction>
#include <QInputDialog>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "ide/element_info_pane.h"
#include "ide/elements_browser.h"
#include "ide/toolbar_icons.h"
#include "ide/value_inspector.h"
#include "shell/preferences_accessors.h"

namespace ide {
namespace {

// In the order the constructor adds the tabs, since the index is the tab's index. The names are
// also what the tab preference stores, so reordering the tabs means reordering these.
const char* const kPaneNames[] = {"INFO-PANE", "BROWSER-PANE", "VALUE-PANE"};

std::vector<model::Handle> handles_of(const LanguageElementsInterface::Elements& elements) {
  std::vector<model::Handle> out;
  for (const model::ElementRow& r : elements) out.push_back(r.element);
  return out;
}

// LEI-SAME-ELEMENTS-P: equal length, every element of a in b.
bool same_elements_p(const LanguageElementsInterface::Elements& a, const LanguageElementsInterface::Elements& b) {
  // Compares keys and ignores order. With equal lengths one direction is enough as long as no key
  // occurs twice in a list.
  if (a.size() != b.size()) return false;
  for (const model::ElementRow& x : a)
    if (std::none_of(b.begin(), b.end(), [&](const model::ElementRow& y) { return y.key == x.key; })) return false;
  return true;
}

// Ownership follows Qt's parents: the layout hands bar and pane to the new widget, and addTab()
// then hands that widget to the tabs.
QWidget* column_of(QToolBar* bar, QWidget* pane) {
  auto* w = new QWidget;
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bar);
  column->addWidget(pane, 1);
  return w;
}

}  // namespace

LanguageElementsInterface::LanguageElementsInterface(QWidget* parent) : QFrame(parent) {
  setObjectName("language-elements");
  setAccessibleName("Language elements");
  setFrameShape(QFrame::StyledPanel);

  info_ = new LanguageElementInfoPane;
  browser_ = new LanguageElementsBrowser;
  value_ = new ValueInspector;
  info_toolbar_ = make_toolbar("Details");
  browser_toolbar_ = make_toolbar("Browser");

  tabs_ = new QTabWidget;
  tabs_->setAccessibleName("Language elements tabs");
  tabs_->addTab(column_of(info_toolbar_.bar, info_), "Details");
  tabs_->addTab(column_of(browser_toolbar_.bar, browser_), "Browser");
  tabs_->addTab(value_, "Value");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(tabs_);

  // Connected after the tabs are added, because adding the first one already makes it current and
  // would emit this signal during construction.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    seal_browser_step();
    redisplay(false);
  });
  connect(browser_, &LanguageElementsBrowser::filter_changed, this, [this] { seal_browser_step(); });
  // Both flags are true: a click in the browser belongs in the history, but as part of the open
  // step.
  connect(browser_, &LanguageElementsBrowser::selection_changed, this,
          [this] { set_elements(browser_->selection(), true, true); });
  value_->set_value_change_callback([this] { redisplay(false); });
  update_toolbar();
}

LanguageElementsInterface::TabToolbar LanguageElementsInterface::make_toolbar(const QString& name) {
  TabToolbar t;
  t.bar = new QToolBar;
  t.bar->setAccessibleName(name + " toolbar");
  t.bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  t.bar->setIconSize(QSize(16, 16));
  t.back = t.bar->addAction(toolbar_image("LEI-HISTORY-BACK-SMALL"), "Previous", this,
                            &LanguageElementsInterface::history_back);
  t.back->setToolTip("Previous selection");
  t.forth = t.bar->addAction(toolbar_image("LEI-HISTORY-FORTH-SMALL"), "Next", this,
                             &LanguageElementsInterface::history_forth);
  t.forth->setToolTip("Next selection");
  t.undefine = t.bar->addAction(toolbar_image("UNDEFINE-SMALL"), "Undefine", this,
                                &LanguageElementsInterface::undefine_click);
  t.undefine->setToolTip("Discard selected definitions");
  return t;
}

// Any pane name other than BROWSER-PANE gets the Details toolbar; an unknown button name gives
// null.
QAction* LanguageElementsInterface::tab_action(const QString& pane, const QString& name) const {
  const TabToolbar& t = pane == "BROWSER-PANE" ? browser_toolbar_ : info_toolbar_;
  if (name == "HISTORY-BACK") return t.back;
  if (name == "HISTORY-FORTH") return t.forth;
  if (name == "UNDEFINE") return t.undefine;
  return nullptr;
}

void LanguageElementsInterface::set_put_to_listener_callback(std::function<void(const model::Handle&)> callback) {
  value_->set_to_listener_callback(std::move(callback));
}

const LanguageElementsInterface::Elements& LanguageElementsInterface::elements() const {
  static const Elements none;
  return elements_ ? *elements_ : none;
}

// Binds elements_ even when the list is empty. From then on an empty selection is a state like
// others, which set_elements() records and Previous can return to.
void LanguageElementsInterface::store_elements(const Elements& elements) { elements_ = browser_->unified(elements); }

void LanguageElementsInterface::set_elements(const Elements& elements, bool update_history, bool browser_p) {
  // Starting from X, browser clicks on A, B and C push X once, at A; B and C find the step open
  // and push nothing, so Previous leads from C straight to X. A change from elsewhere closes the
  // step first and then pushes the current list. The very first list has no predecessor to record.
  if (update_history && elements_) {
    if (!browser_p || !browser_step_open_) {
      seal_browser_step();
      // A new choice starts a new branch, so what Next would have shown is given up.
      future_.clear();
      past_.push_front(*elements_);
    }
    browser_step_open_ = browser_p;
  }
  store_elements(elements);
  redisplay(false);
}

void LanguageElementsInterface::set_elements_for_symbol(const QString& symbol) {
  set_elements(model::symbol_elements(symbol.toStdString()));
}

void LanguageElementsInterface::seal_browser_step() {
  if (!browser_step_open_) return;
  browser_step_open_ = false;
  // A run that ended where it began, such as X, A, X, leaves no entry; otherwise Previous would
  // seem to do nothing.
  if (!past_.empty() && same_elements_p(past_.front(), elements())) past_.pop_front();
  update_toolbar();
}

void LanguageElementsInterface::history_back() {
  // Sealing comes before the test for emptiness because it may remove the newest entry.
  seal_browser_step();
  if (past_.empty()) return;
  if (elements_) future_.push_front(*elements_);
  // Copied, since pop_front() destroys the entry. The step is shown with update_history false, or
  // it would record itself and clear future_.
  const Elements e = past_.front();
  past_.pop_front();
  set_elements(e, false);
}

void LanguageElementsInterface::history_forth() {
  seal_browser_step();
  if (future_.empty()) return;
  if (elements_) past_.push_front(*elements_);
  const Elements e = future_.front();
  future_.pop_front();
  set_elements(e, false);
}

// Leaves past_ and future_ alone. Their entries may name elements that have since vanished; these
// are sorted out when a history step makes the entry current and it is stored again.
void LanguageElementsInterface::redisplay(bool refresh) {
  // The course's elements change only by evaluating, loading, tracing or undefining, and those
  // redisplay with refresh: a selection, a tab switch or a history step keeps the browser's list.
  if (refresh) browser_->display_all_symbols(false);
  // Elements that vanished are dropped; their texts (traced) come anew.
  store_elements(elements());
  info_->display_elements(handles_of(elements()));
  browser_->set_selection(elements());
  // The inspector's rows are printed anew only where they are seen (a tab switch redisplays).
  if (tabs_->currentWidget() == value_) value_->update_state();
  update_toolbar();
}

QString LanguageElementsInterface::active_pane_name() const {
  const int i = tabs_->currentIndex();
  return i >= 0 && i < 3 ? kPaneNames[i] : QString();
}

// An unknown name changes nothing. A real change of tab emits currentChanged and so seals the
// browser step and redisplays.
void LanguageElementsInterface::set_active_pane(const QString& name) {
  for (int i = 0; i < 3; ++i)
    if (name == kPaneNames[i]) tabs_->setCurrentIndex(i);
}

LanguageElementsInterface::Elements LanguageElementsInterface::target_elements() const {
  const QString pane = active_pane_name();
  // The Value tab yields no targets, which is what disables Undefine while it is shown.
  return pane == "INFO-PANE" || pane == "BROWSER-PANE" ? elements() : Elements{};
}

void LanguageElementsInterface::create_callback() {
  const shell::LispData tab = prefs::language_elements_interface_tab();
  // A stored value that is no symbol, or names no pane, leaves the current tab as it is.
  if (tab.is_symbol()) set_active_pane(QString::fromStdString(tab.symbol_name()));
  browser_->display_all_symbols(true);
  browser_->load_options();
  redisplay(false);
}

void LanguageElementsInterface::destroy_callback() {
  browser_->store_options();
  prefs::set_language_elements_interface_tab(shell::LispData::symbol(active_pane_name().toStdString()));
}

void LanguageElementsInterface::trace_click() {
  model::trace_elements(handles_of(elements()), true);
  // With refresh, because the browser's list shows elements whose traced state has just changed.
  redisplay(true);
}

void LanguageElementsInterface::untrace_click() {
  model::trace_elements(handles_of(elements()), false);
  redisplay(true);
}

std::optional<int> LanguageElementsInterface::prompt_for_element(const Elements& elements) {
  QStringList titles;
  for (const model::ElementRow& r : elements) titles << QString::fromStdString(r.title);
  // A prompt that was set replaces the dialog completely; its answer is range-checked by
  // find_source_click().
  if (prompt_) return prompt_(titles);
  bool ok = false;
  const QString chosen = QInputDialog::getItem(this, "Find Source", "Choose a definition:", titles, 0, false, &ok);
  if (!ok) return std::nullopt;
  const int i = static_cast<int>(titles.indexOf(chosen));
  return i < 0 ? std::nullopt : std::optional<int>(i);
}

void LanguageElementsInterface::find_source_click() {
  // A copy, because the dialog runs its own event loop: the chosen index must fit the list the
  // titles came from, even if the current elements change meanwhile.
  const Elements e = elements();
  if (e.empty() || !find_source_) return;
  std::optional<int> chosen = 0;
  if (e.size() > 1) chosen = prompt_for_element(e);
  if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(e.size())) return;
  if (std::optional<model::ElementSource> source = model::element_source(e[static_cast<size_t>(*chosen)].element))
    find_source_(*source);
}

LanguageElementsInterface::Elements LanguageElementsInterface::elements_to_undefine() const {
  Elements out;
  for (const model::ElementRow& r : target_elements())
    if (r.can_undefine) out.push_back(r);
  return out;
}

void LanguageElementsInterface::undefine_click() {
  // Copied before the model acts, as the rows are needed afterwards to rebuild the remaining list.
  // If A, B and C are current and the model keeps B, the new list is B, and A, B, C goes into the
  // history.
  const Elements current = elements();
  const model::UndefineResult result = model::undefine_elements(handles_of(current));
  if (warning_) {
    for (const std::string& w : result.warnings) warning_(QString::fromStdString(w));
    if (!result.error.empty()) warning_(QString::fromStdString(result.error));
  }
  Elements kept;
  for (const model::ElementRow& r : current)
    if (std::any_of(result.kept.begin(), result.kept.end(), [&](const model::Handle& h) { return h == r.element; }))
      kept.push_back(r);
  // Before set_elements(), whose redisplay does not refresh the browser's list.
  browser_->display_all_symbols(true);
  set_elements(kept);
}

void LanguageElementsInterface::update_toolbar() {
  for (TabToolbar* t : {&info_toolbar_, &browser_toolbar_}) {
    // Both toolbars get the same state, whichever tab is shown; Undefine also depends on the
    // active tab, so tab switches must end here too.
    t->back->setEnabled(has_past());
    t->forth->setEnabled(has_future());
    t->undefine->setEnabled(undefine_enabled_p());
  }
  Q_EMIT commands_changed();
}

}  // namespace ide
