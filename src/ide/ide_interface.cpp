#include "ide/ide_interface.h"

#include <QApplication>
#include <QPushButton>
#include <QCloseEvent>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "ide/code_editor.h"
#include "ide/file_attributes_interface.h"
#include "ide/file_info_panel.h"
#include "ide/file_switchable_layout.h"
#include "ide/file_tree.h"
#include "ide/find_bar.h"
#include "ide/helper_line.h"
#include "ide/ide_preferences.h"
#include "ide/language_elements_interface.h"
#include "ide/lei_commands.h"
#include "ide/listener_editor.h"
#include "ide/listener_layout.h"
#include "shell/user_warning.h"
#include "shell/preferences_accessors.h"

namespace ide {

using shell::LispData;

namespace {

const QString kGeometryKey = "IDE-INTERFACE";

void pin_panel_width(QWidget* pane, int width) {
  pane->setMinimumWidth(width);
  pane->setMaximumWidth(width);
}

void release_panel_width(QWidget* pane, int minimum) {
  pane->setMinimumWidth(std::max(minimum, pane->minimumSizeHint().width()));
  pane->setMaximumWidth(QWIDGETSIZE_MAX);
}

// The saved side-panel widths, made narrower (never below their minimums, each by its share of
// what it has above its minimum) where they would leave the middle column less than a quarter of
// the window: the editors and the find bar stay usable on a small screen or at a large scale.
std::pair<int, int> fit_side_panels(int window_width, int tree, int lei) {
  const int excess = tree + lei + window_width / 4 - window_width;
  const int slack_tree = tree - kIdeFileTreeMinWidth, slack_lei = lei - kIdeLeiMinWidth;
  if (excess <= 0 || slack_tree + slack_lei <= 0) return {tree, lei};
  const double share = std::min(1.0, double(excess) / (slack_tree + slack_lei));
  return {tree - int(std::lround(slack_tree * share)), lei - int(std::lround(slack_lei * share))};
}

}  // namespace

int valid_panel_width(const LispData& stored, int minimum) {
  if (!stored.is_integer() || stored.integer_value() < minimum) return minimum;
  return static_cast<int>(std::min<long long>(stored.integer_value(), 100000));
}

std::pair<double, double> valid_editor_listener_ratios(const LispData& stored) {
  const std::pair<double, double> defaults{kIdeEditorListenerDefaultRatios[0], kIdeEditorListenerDefaultRatios[1]};
  if (!stored.is_list() || stored.items().size() != 2) return defaults;
  const LispData& a = stored.items()[0];
  const LispData& b = stored.items()[1];
  if (!a.is_integer() || !b.is_integer() || a.integer_value() <= 0 || b.integer_value() <= 0) return defaults;
  return {static_cast<double>(a.integer_value()), static_cast<double>(b.integer_value())};
}

IdeInterface::IdeInterface(model::ListenerBackend& backend, CourseSummary course, std::optional<QString> file,
                           QWidget* parent)
    : QMainWindow(parent),
      VarnixInterface(this),
      backend_(backend),
      course_(std::move(course)),
      focus_(std::make_unique<FocusTracker>(*this)),
      listener_output_(*this, [this] { return listener(); }) {
  setObjectName("ide-interface");
  // 454 x 480 at the least, unless the screen is smaller (a large scale on a small screen).
  const QRect room = screen()->availableGeometry().adjusted(0, 0, -16, -48);
  setMinimumSize(std::min(454, room.width()), std::min(480, room.height()));
  build_panes();
  build_commands();
  install_course_callbacks();
  set_command_hook(CommandId::Settings, [this] { preferences_callback(); });
  set_file_attributes_dialog([this](const QString& file, const model::FileMetadata& metadata, model::ReadOnlyReason reason) {
    FileAttributesInterface dialog(file, metadata, reason, this);
    return dialog.exec() == QDialog::Accepted ? dialog.result() : std::nullopt;
  });

  set_content_layout_description(prefs::ide_interface_file_tree_visible_p().is_true(),
                                 prefs::ide_interface_lei_visible_p().is_true());
  set_editor_layout_description(file.has_value());
  update_interface_for_current_lecture(course_);
  file_tree_->refresh();
  if (file) open_file(*file);

  const QByteArray geometry = preference::saved_geometry(kGeometryKey);
  if (geometry.isEmpty() || !restoreGeometry(geometry)) {
    // The default size, but never more than the screen offers with room for the window's frame
    // (the frame is not known before the window is shown), so a small screen shows it whole.
    resize(std::min(1280, room.width()), std::min(800, room.height()));
  }
  // The side panels keep their saved widths until the window is on screen.
  const auto [tree_width, lei_width] =
      fit_side_panels(width(), valid_panel_width(prefs::ide_interface_file_tree_width(), kIdeFileTreeMinWidth),
                      valid_panel_width(prefs::ide_interface_lei_width(), kIdeLeiMinWidth));
  pin_panel_width(file_tree_, tree_width);
  pin_panel_width(lei_, lei_width);
  update_element_theme_colors();
}

IdeInterface::~IdeInterface() {
  // Focus changes while the panes are destroyed must not reach this half-destroyed window.
  disconnect(qApp, nullptr, this, nullptr);
  file_panes_->disconnect(this);
  listener_layout_->disconnect(this);
  lei_->disconnect(this);
  file_tree_->disconnect(this);
  focus_->stop();
  backend_.set_course_callbacks({});
  // The editors save what is unsaved before they go.
  file_panes_->closing();
  commands_ = nullptr;  // the items go with the window; nothing updates them any more
}

void IdeInterface::build_panes() {
  file_tree_ = new FileTreeViewInterface;
  lei_ = new LanguageElementsInterface;
  connect_lei();
  find_bar_ = new FindBar([this] { return current_editor(); }, [this] { set_find_bar_visible_p(false); });
  find_bar_->hide();
  file_panes_ = new FileSwitchableLayout(backend_);
  file_panes_->set_listener_write([this](const model::OutputItem& item) { write_to_listener(item.texts, item.kind); });
  connect(file_panes_, &FileSwitchableLayout::switched, this, &IdeInterface::editor_switched);
  connect(file_panes_, &FileSwitchableLayout::focus_changed, this,
          [this](CodeEditor* editor, bool gained) { focus_->editor_focus_change(editor, gained); });
  connect(file_panes_, &FileSwitchableLayout::current_symbol, this,
          [this](CodeEditor*, const QString& symbol, bool operatorp) {
            // Deferred to the GUI thread's next turn, as the editors' reports are.
            QMetaObject::invokeMethod(this, [this, symbol, operatorp] { set_inspected_symbol(symbol, operatorp); },
                                      Qt::QueuedConnection);
          });
  connect(file_panes_, &FileSwitchableLayout::selection_text_changed, this, [this] { update_command_states(); });
  file_info_ = new FileInfoPanel;
  connect_file_tree();

  editor_column_ = new QWidget;
  editor_column_->setObjectName("editor-column");
  auto* column = new QVBoxLayout(editor_column_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(find_bar_);
  column->addWidget(file_panes_, 1);

  editor_area_ = new QStackedWidget;
  editor_area_->setObjectName("editor-area");
  editor_area_->addWidget(editor_column_);
  editor_area_->addWidget(file_info_);

  listener_layout_ = new ListenerLayout(backend_);
  connect(listener_layout_, &ListenerLayout::focus_changed, this,
          [this](ListenerEditor* editor, bool gained) { focus_->editor_focus_change(editor, gained); });
  connect(listener_layout_, &ListenerLayout::current_symbol, this,
          [this](ListenerEditor*, const QString& symbol, bool operatorp) { set_inspected_symbol(symbol, operatorp); });
  connect(listener_layout_, &ListenerLayout::evaluated, this, [this] { lei_->redisplay(true); });

  editor_layout_ = new QSplitter(Qt::Vertical);
  editor_layout_->setObjectName("editor-layout");
  editor_layout_->setChildrenCollapsible(false);
  editor_layout_->addWidget(editor_area_);
  editor_layout_->addWidget(listener_layout_);

  helper_editor_ = new HelperLine;

  middle_column_ = new QWidget;
  middle_column_->setObjectName("middle-column");
  auto* middle = new QVBoxLayout(middle_column_);
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  middle->addWidget(editor_layout_, 20);
  middle->addWidget(helper_editor_, 0);

  content_layout_ = new QSplitter(Qt::Horizontal);
  content_layout_->setObjectName("content-layout");
  content_layout_->setChildrenCollapsible(false);
  content_layout_->addWidget(file_tree_);
  content_layout_->addWidget(middle_column_);
  content_layout_->addWidget(lei_);
  for (int i = 0; i < 3; ++i) content_layout_->setStretchFactor(i, 1);
  setCentralWidget(content_layout_);
}

ListenerEditor* IdeInterface::listener() const { return listener_layout_->listener(); }

// ---- listener output ----

void IdeInterface::write_to_listener(const std::vector<std::string>& texts, model::OutputKind kind) {
  listener_output_.write(texts, kind);
}

void IdeInterface::write_to_listener(const std::vector<model::Handle>& values, bool readablyp, model::OutputKind kind) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const model::Handle& v : values) texts.push_back(backend_.print_value(v, readablyp));
  write_to_listener(texts, kind);
}

// ---- side panels ----

bool IdeInterface::file_tree_visible_p() const { return !file_tree_->isHidden(); }
bool IdeInterface::lei_visible_p() const { return !lei_->isHidden(); }

void IdeInterface::set_file_tree_visible_p(bool visible) { rebuild_content_layout(visible, lei_visible_p()); }
void IdeInterface::set_lei_visible_p(bool visible) { rebuild_content_layout(file_tree_visible_p(), visible); }

void IdeInterface::set_content_layout_description(bool file_tree_visible, bool lei_visible) {
  file_tree_->setVisible(file_tree_visible);
  lei_->setVisible(lei_visible);
}

void IdeInterface::release_visible_side_panels() {
  if (file_tree_visible_p()) release_panel_width(file_tree_, kIdeFileTreeMinWidth);
  if (lei_visible_p()) release_panel_width(lei_, kIdeLeiMinWidth);
}

void IdeInterface::rebuild_content_layout(bool file_tree_visible, bool lei_visible) {
  if (file_tree_visible == file_tree_visible_p() && lei_visible == lei_visible_p()) return;
  // Widths are known only while the window is on screen; until then the pinned widths stand.
  const bool on_screen = isVisible() && shown_;
  QList<int> sizes = content_layout_->sizes();
  int file_tree_width = file_tree_visible_p() && on_screen ? sizes[0] : 0;
  int lei_width = lei_visible_p() && on_screen ? sizes[2] : 0;
  if (file_tree_visible_p() && !file_tree_visible && on_screen)
    prefs::set_ide_interface_file_tree_width(LispData::integer(file_tree_width));
  if (lei_visible_p() && !lei_visible && on_screen) prefs::set_ide_interface_lei_width(LispData::integer(lei_width));

  // A re-shown panel comes back at the width it had when it was hidden.
  const bool file_tree_reshown = file_tree_visible && !file_tree_visible_p();
  const bool lei_reshown = lei_visible && !lei_visible_p();
  if (file_tree_reshown)
    file_tree_width = valid_panel_width(prefs::ide_interface_file_tree_width(), kIdeFileTreeMinWidth);
  if (lei_reshown) lei_width = valid_panel_width(prefs::ide_interface_lei_width(), kIdeLeiMinWidth);
  if (!file_tree_visible) file_tree_width = 0;
  if (!lei_visible) lei_width = 0;

  set_content_layout_description(file_tree_visible, lei_visible);
  if (on_screen) {
    release_visible_side_panels();
    // A divider appears or goes with the panel: share out the space the row has now.
    content_layout_->refresh();
    const QList<int> now = content_layout_->sizes();
    const int total = std::accumulate(now.begin(), now.end(), 0);
    const int middle = std::max(1, total - file_tree_width - lei_width);
    content_layout_->setSizes({file_tree_width, middle, lei_width});
  } else {
    // Off screen a panel that stays keeps its pinned width; a re-shown one is pinned to its own.
    if (file_tree_reshown) pin_panel_width(file_tree_, file_tree_width);
    if (lei_reshown) pin_panel_width(lei_, lei_width);
  }
}

// ---- editor area and listener ----

bool IdeInterface::editor_visible_p() const { return !editor_area_->isHidden(); }

void IdeInterface::set_editor_visible_p(bool visible) {
  if (visible != editor_visible_p()) rebuild_editor_layout(visible);
}

void IdeInterface::set_editor_layout_description(bool editor_visible) {
  auto [editor_ratio, listener_ratio] = valid_editor_listener_ratios(prefs::ide_interface_editor_listener_ratios());
  if (!editor_visible) {
    hidden_editor_ratio_ = editor_ratio;
    listener_ratio += editor_ratio;
  }
  editor_area_->setVisible(editor_visible);
  editor_layout_->setSizes({editor_visible ? static_cast<int>(std::lround(editor_ratio)) : 0,
                            static_cast<int>(std::lround(listener_ratio))});
}

void IdeInterface::rebuild_editor_layout(bool editor_visible) {
  if (!editor_visible) {
    store_editor_listener_ratios();
    const QList<int> sizes = editor_layout_->sizes();
    hidden_editor_ratio_ = sizes[0] > 0 ? sizes[0] : valid_editor_listener_ratios(
                                                         prefs::ide_interface_editor_listener_ratios()).first;
    editor_area_->hide();
    return;
  }
  // Shown again: the stored editor/listener proportion of the whole column.
  auto [editor_ratio, listener_ratio] = valid_editor_listener_ratios(prefs::ide_interface_editor_listener_ratios());
  editor_area_->show();
  const int height = std::max(editor_layout_->height(), 2);
  const int editor_height = static_cast<int>(std::lround(height * editor_ratio / (editor_ratio + listener_ratio)));
  editor_layout_->setSizes({editor_height, std::max(1, height - editor_height)});
  hidden_editor_ratio_.reset();
}

void IdeInterface::store_editor_listener_ratios() {
  if (!editor_visible_p()) return;
  const QList<int> sizes = editor_layout_->sizes();
  double editor = sizes[0], listener = sizes[1];
  if (!(isVisible() && shown_) || editor <= 0 || listener <= 0) {
    auto r = valid_editor_listener_ratios(prefs::ide_interface_editor_listener_ratios());
    if (editor <= 0) editor = r.first;
    if (listener <= 0) listener = r.second;
  }
  if (editor > 0 && listener > 0)
    prefs::set_ide_interface_editor_listener_ratios(
        LispData::list({LispData::integer(std::llround(editor)), LispData::integer(std::llround(listener))}));
}

bool IdeInterface::find_bar_visible_p() const { return !find_bar_->isHidden(); }

void IdeInterface::set_find_bar_visible_p(bool visible) {
  find_bar_->setVisible(visible);
  if (!visible && file_panes_->currentWidget()) file_panes_->currentWidget()->setFocus();
}

void IdeInterface::show_find_bar(std::optional<bool> replacing) {
  const bool mode = replacing.value_or(find_bar_visible_p() && find_bar_->replacing_p());
  ensure_editor();
  set_find_bar_visible_p(true);
  find_bar_->activate(mode);
}

bool IdeInterface::find_bar_ready_p(bool replacing) const {
  return find_bar_visible_p() && (!replacing || find_bar_->replacing_p()) &&
         searchable_string_p(find_bar_->find_text());
}

bool IdeInterface::file_panes_visible_p() const { return editor_area_->currentWidget() == editor_column_; }

void IdeInterface::show_in_editor_area(QWidget* child) {
  if (editor_area_->currentWidget() != child) editor_area_->setCurrentWidget(child);
  if (!editor_visible_p()) set_editor_visible_p(true);
}

void IdeInterface::ensure_editor() { show_in_editor_area(editor_column_); }
void IdeInterface::ensure_file_info() { show_in_editor_area(file_info_); }

void IdeInterface::update_interface_for_current_lecture(const CourseSummary& course) {
  course_ = course;
  // A lecture without a title (nothing released yet, a first start offline) ends at its number.
  const QString lecture = QString("%1 Lecture %2").arg(course.name).arg(course.lecture);
  setWindowTitle(course.lecture_title.isEmpty() ? lecture : lecture + ": " + course.lecture_title);
}

// ---- files ----

CodeEditor* IdeInterface::current_editor() const { return file_panes_->current_editor(); }

CodeEditor* IdeInterface::open_file(const QString& path) {
  ensure_editor();
  return file_panes_->add_file(path);
}

void IdeInterface::editor_switched(CodeEditor* editor) {
  if (!editor) return;
  // Tab goes as the window reads: the editors come after the find bar above them, before the
  // listener below (an editor made later would otherwise come last).
  QWidget* before = find_bar_->done_button();
  for (CodeEditor* e : file_panes_->editors()) {
    QWidget::setTabOrder(before, e);
    before = e;
  }
  note_visit(editor->file());
  file_tree_->select_file(editor->file());
  find_bar_->update_buttons();
  listener_layout_->set_language_name(QString::fromStdString(editor->metadata().language_name));
  update_command_states();
}

// ---- showing, theme, closing ----

void IdeInterface::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) QTimer::singleShot(0, this, &IdeInterface::after_shown);
}

void IdeInterface::after_shown() {
  if (shown_) return;
  shown_ = true;
  helper_editor_->set_editor_font(preference::editor_font_desc());
  lei_->create_callback();
  // The present widths become the proportions: the side panels at their pinned widths, the middle
  // column the rest; then the panels may be resized down to their minimums.
  const int ft = file_tree_visible_p() ? file_tree_->maximumWidth() : 0;
  const int le = lei_visible_p() ? lei_->maximumWidth() : 0;
  const QList<int> sizes = content_layout_->sizes();
  const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
  release_visible_side_panels();
  content_layout_->setSizes({ft, std::max(1, total - ft - le), le});
  if (ListenerEditor* l = listener()) l->setFocus();
  clear_visited_history();
  update_command_states();
  write_messages_to_listener();
  Q_EMIT interface_shown();
}

void IdeInterface::update_element_theme_colors(std::optional<Theme> theme) {
  VarnixInterface::update_element_theme_colors(theme);
  for (ListenerEditor* l : listener_layout_->panes()) l->init_faces();
}

void IdeInterface::store_panel_layout() {
  store_editor_listener_ratios();
  prefs::set_ide_interface_file_tree_visible_p(LispData::boolean(file_tree_visible_p()));
  prefs::set_ide_interface_lei_visible_p(LispData::boolean(lei_visible_p()));
  if (isVisible() && shown_) {
    const QList<int> sizes = content_layout_->sizes();
    if (file_tree_visible_p() && sizes[0] > 0) prefs::set_ide_interface_file_tree_width(LispData::integer(sizes[0]));
    if (lei_visible_p() && sizes[2] > 0) prefs::set_ide_interface_lei_width(LispData::integer(sizes[2]));
  }
}

void IdeInterface::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) {
    // Files that another program changed while the window was in the background are shown as
    // they are now, where the editor holds nothing unsaved.
    for (CodeEditor* e : file_panes_->editors()) e->reload_if_changed_on_disk();
  }
  focus_->window_activation_changed(isActiveWindow());
}

void IdeInterface::closeEvent(QCloseEvent* event) {
  if (!closed_ && !unsaved_changes_may_go()) {
    event->ignore();  // the student keeps working; the text stays in the editors
    return;
  }
  if (!closed_) {
    closed_ = true;
    store_panel_layout();
    lei_->destroy_callback();
    prefs::set_ide_interface_toolbar_states(toolbar_states());
    file_panes_->closing();
    preference::save_geometry(kGeometryKey, saveGeometry());
    // Every other window of the program closes with the main window.
    for (VarnixInterface* other : VarnixInterface::open_interfaces()) {
      if (other == this || dynamic_cast<IdeInterface*>(other)) continue;
      QWidget* w = other->interface_widget();
      QMetaObject::invokeMethod(w, [w] { w->close(); }, Qt::QueuedConnection);
    }
  }
  QMainWindow::closeEvent(event);
}

}  // namespace ide
