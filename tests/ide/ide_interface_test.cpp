// The main window with real panes on the offscreen platform: layout, panel visibility and widths
// kept in the preferences, the theme, and writing to the listener from elsewhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QDialog>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <functional>

#include "model/embedded_listener_backend.h"
#include "model/internal/handle_value.h"
#include "ide/helper_line.h"
#include "ide/ide_interface.h"
#include "ide/ide_preferences.h"
#include "ide/listener_layout.h"
#include "ide/file_info_panel.h"
#include "ide/file_tree.h"
#include "ide/find_bar.h"
#include "ide/language_elements_interface.h"
#include "ide/file_switchable_layout.h"
#include "shell/preferences.h"
#include "shell/preferences_accessors.h"
#include "listener_support.h"

namespace {

using ide::IdeInterface;
namespace preference = ide::preference;

// Reads the text with the Lisp reader, so that stored preferences are compared as data: D("400")
// is a number, D("NIL") a symbol.
shell::LispData D(const char* text) { return shell::read_lisp_data(text); }

// Polls the condition about every 10 ms. qWait runs the event loop between the checks, so queued
// events and layouts that the condition depends on can happen. The last call after the loop gives
// the condition one more chance at the timeout, and its value is the result.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    if (done()) return true;
    QTest::qWait(10);
  }
  return done();
}

class IdeInterfaceTest : public ::testing::Test {
 protected:
  // Preferences and the theme outlive a single window, so both are put back before the test body
  // builds one. The temporary QSettings writes the emptied file when it is destroyed at the end of
  // its statement.
  IdeInterfaceTest() {
    // Every test starts from the defaults.
    QSettings(QString::fromStdString(shell::preferences_file(shell::product_path(shell::kProduct))),
              QSettings::IniFormat)
        .clear();
    ide::VarnixInterface::apply_application_theme(ide::Theme::Light);
  }
  // The backend belongs to the fixture and the returned window to the test body, so the window
  // goes first. Preferences that a test wants the window to start from must be set before this
  // call.
  std::unique_ptr<IdeInterface> make_window(std::optional<QString> file = std::nullopt) {
    auto w = std::make_unique<IdeInterface>(backend, ide::CourseSummary{"VX1", 3, "Functions"}, file);
    return w;
  }
  // Exposure by the platform is not enough: shown_p() has to become true as well, and the short
  // wait after it lets the remaining layout events run. Sizes are compared after this. The
  // function returns void because the ASSERT macros need it.
  static void show(IdeInterface& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(wait_until([&] { return w.shown_p(); }));
    QTest::qWait(20);
  }
  // Index 0 is the file tree, 1 the middle column and 2 the language elements panel. A hidden pane
  // counts as 0 in a QSplitter's sizes.
  static int width_of(const IdeInterface& w, int index) { return w.content_layout()->sizes()[index]; }

  model::EmbeddedListenerBackend backend{"VX1", "CL-USER"};
};

TEST_F(IdeInterfaceTest, PanesStandInTheirPlaces) {
  auto w = make_window("a.lisp");
  EXPECT_EQ(w->windowTitle(), "VX1 Lecture 3: Functions");
  QSplitter* row = w->content_layout();
  ASSERT_EQ(row->count(), 3);
  EXPECT_EQ(row->widget(0), w->file_tree_pane());
  EXPECT_EQ(row->widget(2), w->lei_pane());
  QWidget* middle = row->widget(1);
  EXPECT_TRUE(middle->isAncestorOf(w->editor_layout()));
  EXPECT_TRUE(middle->isAncestorOf(w->helper()));
  ASSERT_EQ(w->editor_layout()->count(), 2);
  EXPECT_EQ(w->editor_layout()->widget(0), w->editor_area());
  EXPECT_EQ(w->editor_layout()->widget(1), w->listener_layout());
  // The editor column has to be the first page of the stack; the file info pane may stand at any
  // valid index, since indexOf gives -1 for a widget that is not there.
  EXPECT_EQ(w->editor_area()->indexOf(w->editor_column()), 0);
  EXPECT_GE(w->editor_area()->indexOf(reinterpret_cast<QWidget*>(w->file_info_pane())), 0);
  EXPECT_TRUE(w->editor_column()->isAncestorOf(w->find_bar()));
  EXPECT_TRUE(w->editor_column()->isAncestorOf(w->file_panes()));
  EXPECT_FALSE(w->find_bar_visible_p());
  EXPECT_TRUE(w->file_panes_visible_p());
  EXPECT_TRUE(w->editor_visible_p());
  EXPECT_EQ(w->listener()->toPlainText(), "> ");
  EXPECT_GE(w->minimumWidth(), 454);
  EXPECT_GE(w->minimumHeight(), 480);

  w->set_find_bar_visible_p(true);
  EXPECT_TRUE(w->find_bar_visible_p());
  // The file info and the editor column are pages of one stack, so bringing up the first hides the
  // file panes, and ensure_editor() brings them back.
  w->ensure_file_info();
  EXPECT_FALSE(w->file_panes_visible_p());
  w->ensure_editor();
  EXPECT_TRUE(w->file_panes_visible_p());
}

TEST_F(IdeInterfaceTest, WithoutAFileTheListenerTakesTheMiddleColumn) {
  // Stored before the window exists, and different from the default 200 : 100, so that the 3.0
  // measured below can come only from the preference.
  prefs::set_ide_interface_editor_listener_ratios(D("(300 100)"));
  auto w = make_window();
  show(*w);
  EXPECT_FALSE(w->editor_visible_p());
  // Equal heights mean that the hidden editor area leaves no strip of the column unused.
  EXPECT_EQ(w->listener_layout()->height(), w->editor_layout()->height());
  // Opening a file shows the editor area in the stored proportion.
  w->ensure_editor();
  QTest::qWait(20);
  ASSERT_TRUE(w->editor_visible_p());
  const QList<int> sizes = w->editor_layout()->sizes();
  // The splitter works in whole pixels and its divider takes some of the height, hence a tolerance
  // around 300 / 100 = 3.0.
  EXPECT_NEAR(static_cast<double>(sizes[0]) / sizes[1], 3.0, 0.1);
}

TEST_F(IdeInterfaceTest, HidingTheEditorAreaStoresItsProportionForItsReturn) {
  auto w = make_window("a.lisp");
  show(*w);
  const QList<int> start = w->editor_layout()->sizes();
  EXPECT_NEAR(static_cast<double>(start[0]) / start[1], 2.0, 0.05);  // the default 200 : 100
  const int h = start[0] + start[1];
  // The second part is the remainder, so an odd height loses no pixel: 501 is split into 250 and
  // 251.
  w->editor_layout()->setSizes({h / 2, h - h / 2});
  w->set_editor_visible_p(false);
  QTest::qWait(20);
  // Hiding has to store the proportion at once, without closing the window. The preference is read
  // back through the same validation that guards stored values, and just the quotient is compared,
  // so the unit of the two numbers does not matter.
  auto [editor, listener] = ide::valid_editor_listener_ratios(prefs::ide_interface_editor_listener_ratios());
  EXPECT_NEAR(editor / listener, 1.0, 0.05);
  EXPECT_EQ(w->listener_layout()->height(), w->editor_layout()->height());
  w->set_editor_visible_p(true);
  QTest::qWait(20);
  const QList<int> back = w->editor_layout()->sizes();
  EXPECT_NEAR(static_cast<double>(back[0]) / back[1], 1.0, 0.05);
}

TEST_F(IdeInterfaceTest, SidePanelsStartAtTheirSavedWidthsAndComeBackAtTheWidthTheyHad) {
  auto w = make_window("a.lisp");
  // The test screen is narrower than this. At 1280 the side panels take 250 + 300 and leave ample
  // room, so no narrowing disturbs the widths checked here.
  w->resize(1280, 800);  // as on a large screen
  show(*w);
  EXPECT_EQ(width_of(*w, 0), 250);
  EXPECT_EQ(width_of(*w, 2), 300);
  QList<int> sizes = w->content_layout()->sizes();
  // The new sizes add up to the old total: with the tree at 250, the middle column gives up 150
  // pixels. A different total would make QSplitter spread the difference and could move the third
  // pane.
  w->content_layout()->setSizes({400, sizes[0] + sizes[1] - 400, sizes[2]});
  ASSERT_EQ(width_of(*w, 0), 400);

  w->set_file_tree_visible_p(false);
  QTest::qWait(20);
  EXPECT_FALSE(w->file_tree_visible_p());
  // The width is stored at the moment of hiding, as a Lisp integer; afterwards the splitter no
  // longer knows it.
  EXPECT_EQ(prefs::ide_interface_file_tree_width(), D("400"));
  EXPECT_EQ(width_of(*w, 2), 300);  // the other panel keeps its width

  w->set_file_tree_visible_p(true);
  QTest::qWait(20);
  // Showing the panel must take its room back from the middle column alone, so the tree returns to
  // 400 while the right panel stays at 300.
  EXPECT_EQ(width_of(*w, 0), 400);
  EXPECT_EQ(width_of(*w, 2), 300);

  w->set_lei_visible_p(false);
  QTest::qWait(20);
  EXPECT_EQ(prefs::ide_interface_lei_width(), D("300"));
  EXPECT_EQ(width_of(*w, 0), 400);
  // The minimums hold against the divider.
  w->set_lei_visible_p(true);
  // These sizes ask for less than either side panel allows. QSplitter raises them to the panes'
  // minimum widths, so the exact result depends on the total and just the lower bounds are
  // checked.
  w->content_layout()->setSizes({10, 1000, 10});
  EXPECT_GE(width_of(*w, 0), ide::kIdeFileTreeMinWidth);
  EXPECT_GE(width_of(*w, 2), ide::kIdeLeiMinWidth);
}

// Before the first layout the splitter's sizes are not widths anyone chose. Hiding a panel then
// must not store them, or the panel would come back at a meaningless width. The right panel is
// turned on from a stored NIL, and the tree is turned off and on again.
TEST_F(IdeInterfaceTest, PanelsToggledBeforeTheWindowIsShownKeepTheirWidths) {
  prefs::set_ide_interface_lei_visible_p(D("NIL"));
  auto w = make_window("a.lisp");
  w->set_lei_visible_p(true);
  w->set_file_tree_visible_p(false);
  w->set_file_tree_visible_p(true);
  show(*w);
  EXPECT_TRUE(w->lei_visible_p());
  EXPECT_EQ(width_of(*w, 0), 250);
  EXPECT_EQ(width_of(*w, 2), 300);
}

TEST_F(IdeInterfaceTest, StoredWidthsBelowTheMinimumOrNotNumbersGiveTheMinimum) {
  struct Case {
    const char* stored;
    int file_tree;
  };
  // 100 is a number below the minimum. The quoted "260" is a string and (260) a list, so neither
  // counts as a width although both contain the digits; the bare 260 passes unchanged.
  const Case cases[] = {{"100", 230}, {"abc", 230}, {"NIL", 230}, {"\"260\"", 230}, {"(260)", 230}, {"260", 260}};
  for (const Case& c : cases) EXPECT_EQ(ide::valid_panel_width(D(c.stored), 230), c.file_tree) << c.stored;

  // The same rule seen through a real window: 100 is raised to the tree's minimum of 230, and the
  // symbol WIDE gives the right panel its minimum of 200.
  prefs::set_ide_interface_file_tree_width(D("100"));
  prefs::set_ide_interface_lei_width(D("WIDE"));
  auto w = make_window("a.lisp");
  show(*w);
  EXPECT_EQ(width_of(*w, 0), 230);
  EXPECT_EQ(width_of(*w, 2), 200);
}

TEST_F(IdeInterfaceTest, InvalidStoredRatiosGiveTheDefaults) {
  using R = std::pair<double, double>;
  const R defaults{200, 100};
  struct Case {
    const char* stored;
    R expected;
  };
  // A valid value is a list of exactly two positive numbers. The bad cases break this one way
  // each: a zero, a missing or extra element, a string, a negative number, a symbol, or no list at
  // all. (150 50) comes back as it is, not scaled to the defaults' total.
  const Case cases[] = {
      {"(0 100)", defaults}, {"(200)", defaults},  {"\"200 100\"", defaults}, {"(-1 5)", defaults},
      {"(1 2 3)", defaults}, {"(A 2)", defaults},  {"NIL", defaults},          {"200", defaults},
      {"(150 50)", R{150, 50}},
  };
  for (const Case& c : cases) EXPECT_EQ(ide::valid_editor_listener_ratios(D(c.stored)), c.expected) << c.stored;
}

TEST_F(IdeInterfaceTest, OnASmallScreenTheWindowFitsAndWideSavedPanelsLeaveRoomForTheEditors) {
  // The test platform's screen (800 x 600) is smaller than the default size.
  prefs::set_ide_interface_file_tree_width(D("400"));
  // Together with the tree's 400 this would fill an 800 pixel window and leave the middle column
  // nothing.
  prefs::set_ide_interface_lei_width(D("400"));
  auto w = make_window("a.lisp");
  show(*w);
  const QRect screen = w->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(w->geometry())) << w->width() << "x" << w->height();
  // The middle column keeps about a quarter of the window: at a width of 800 that is at least 200
  // - 10 = 190 pixels.
  EXPECT_GE(width_of(*w, 1), w->width() / 4 - 10);  // the middle column, less the dividers
  EXPECT_GE(width_of(*w, 0), ide::kIdeFileTreeMinWidth);
  EXPECT_GE(width_of(*w, 2), ide::kIdeLeiMinWidth);
  EXPECT_GT(width_of(*w, 0), ide::kIdeFileTreeMinWidth);  // narrowed by its share, not to the minimum
}

TEST_F(IdeInterfaceTest, TheFindBarsControlsNeverOverlapHoweverNarrowTheEditorsAre) {
  auto w = make_window("a.lisp");
  show(*w);
  w->find_bar()->activate(true);  // replace mode: every control shown
  w->set_find_bar_visible_p(true);
  for (int width : {1280, 700, 520}) {
    w->resize(width, 600);
    QTest::qWait(30);
    QList<QWidget*> controls;
    // The search goes through nested children too. Plain QWidget containers are left out because
    // they enclose the controls and would count as overlapping them.
    for (QWidget* c : w->find_bar()->findChildren<QWidget*>())
      if (c->isVisibleTo(w->find_bar()) && QString(c->metaObject()->className()) != "QWidget") controls << c;
    // A fixed count keeps the loops below from passing on an empty or partial list, for instance
    // if narrowing hid a control instead of moving it.
    ASSERT_EQ(controls.size(), 10);
    for (int i = 0; i < controls.size(); ++i) {
      // Controls may sit in different containers, so their rectangles are first brought into the
      // find bar's coordinates; otherwise they could not be compared.
      const QRect a(controls[i]->mapTo(w->find_bar(), QPoint()), controls[i]->size());
      EXPECT_TRUE(w->find_bar()->rect().contains(a)) << width << " " << controls[i]->accessibleName().toStdString();
      // Starting at i + 1 compares each pair once, 45 pairs for ten controls, and no control with
      // itself.
      for (int j = i + 1; j < controls.size(); ++j) {
        const QRect b(controls[j]->mapTo(w->find_bar(), QPoint()), controls[j]->size());
        EXPECT_FALSE(a.intersects(b)) << width << ": " << controls[i]->accessibleName().toStdString() << " and "
                                      << controls[j]->accessibleName().toStdString();
      }
    }
  }
}

// Both fields are 16 characters wide in either mode at the window's usual sizes (the parts wrap
// onto a second row instead), and Tab goes from the find field to the replace field.
TEST_F(IdeInterfaceTest, TheFindBarsFieldsKeepTheirWidthAndTabReachesTheReplaceField) {
  auto w = make_window("a.lisp");
  show(*w);
  ide::FindBar* bar = w->find_bar();
  // The expected width follows the field's own font, so the test does not depend on the fonts
  // installed. With 16 characters averaging 7 pixels it is 16 * 7 + 12 = 124.
  const int field = bar->find_pane()->fontMetrics().averageCharWidth() * ide::kFindBarFieldWidth + 12;
  for (bool replacing : {false, true}) {
    bar->activate(replacing);
    w->set_find_bar_visible_p(true);
    for (int width : {1600, 1280, 1024}) {
      w->resize(width, 640);
      QTest::qWait(30);
      EXPECT_EQ(bar->find_pane()->width(), field) << width << (replacing ? " replacing" : "");
      if (replacing) EXPECT_EQ(bar->replace_pane()->width(), field) << width;
    }
  }
  bar->activate(true);
  ASSERT_TRUE(wait_until([&] { return bar->find_pane()->hasFocus(); }));
  // The key goes to whichever widget has the focus, as a real key press would, and the focus moves
  // are awaited because they may arrive with later events.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(wait_until([&] { return bar->replace_pane()->hasFocus(); }));
  // In plain find mode the replace field is out of the Tab order, so the next stop after the find
  // field is the button for the previous match.
  bar->activate(false);
  ASSERT_TRUE(wait_until([&] { return bar->find_pane()->hasFocus(); }));
  QTest::keyClicks(bar->find_pane(), "x");  // the buttons take the focus once there is a text to find
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(wait_until([&] { return bar->previous_button()->hasFocus(); }));
}

TEST_F(IdeInterfaceTest, ClosingStoresTheLayoutAndTheNextWindowRestoresIt) {
  {
    // The inner block destroys the first window before the second one is built, so the second can
    // know the layout just from the preferences.
    auto w = make_window("a.lisp");
    show(*w);
    w->resize(1100, 700);
    QTest::qWait(20);
    QList<int> sizes = w->content_layout()->sizes();
    w->content_layout()->setSizes({270, sizes[0] + sizes[1] - 270, sizes[2]});
    const int h = w->editor_layout()->height();
    // A quarter to the editors and the rest to the listener: a height of 400 becomes 100 and 300,
    // which the checks below read as listener / editor = 3.
    w->editor_layout()->setSizes({h / 4, h - h / 4});
    w->set_lei_visible_p(false);
    QTest::qWait(20);
    w->close();
  }
  EXPECT_EQ(prefs::ide_interface_lei_visible_p(), D("NIL"));
  EXPECT_EQ(prefs::ide_interface_file_tree_visible_p(), D("T"));
  EXPECT_EQ(prefs::ide_interface_file_tree_width(), D("270"));
  auto [editor, listener] = ide::valid_editor_listener_ratios(prefs::ide_interface_editor_listener_ratios());
  EXPECT_NEAR(listener / editor, 3.0, 0.1);

  auto w = make_window("a.lisp");
  show(*w);
  // The size chosen by the user comes back whole, although it is larger than the test platform's
  // screen.
  EXPECT_EQ(w->size(), QSize(1100, 700));
  EXPECT_FALSE(w->lei_visible_p());
  EXPECT_TRUE(w->file_tree_visible_p());
  EXPECT_EQ(width_of(*w, 0), 270);
  const QList<int> heights = w->editor_layout()->sizes();
  EXPECT_NEAR(static_cast<double>(heights[1]) / heights[0], 3.0, 0.15);
}

TEST_F(IdeInterfaceTest, ThemeSwitchRecoloursEveryPane) {
  auto w = make_window("a.lisp");
  // A second listener pane, so that the check covers every pane of the layout and not just the
  // current one.
  ide::ListenerEditor* second = w->listener_layout()->set_language_name("Scheme");
  show(*w);
  // Compares the listener panes, the helper line and the application's palette with one expected
  // state. A window colour with a lightness under 128 counts as dark.
  auto check = [&](const QColor& fg, const QColor& bg, bool dark) {
    for (ide::ListenerEditor* l : w->listener_layout()->panes()) {
      EXPECT_EQ(l->palette().color(QPalette::Base), bg);
      EXPECT_EQ(l->palette().color(QPalette::Text), fg);
    }
    EXPECT_EQ(w->helper()->background(), bg);
    EXPECT_EQ(w->helper()->foreground(), fg);
    EXPECT_EQ(ide::VarnixInterface::application_dark_p(), dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).lightness() < 128, dark);
    // The side panels follow the application's palette (its change reaches widgets as events).
    EXPECT_TRUE(wait_until([&] { return (w->lei_pane()->palette().color(QPalette::Window).lightness() < 128) == dark; }));
  };
  check(QColor(0, 0, 0), QColor(255, 255, 255), false);

  // Setting the preference alone does not repaint anything here; update_element_theme_colors()
  // then reads it and recolours the window.
  preference::set_appearance_theme(ide::Theme::Dark);
  w->update_element_theme_colors();
  check(QColor(255, 255, 255), QColor(33, 33, 33), true);
  EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
  EXPECT_EQ(second->palette().color(QPalette::Base), QColor(33, 33, 33));

  // The colours come from the editor colour preferences of the theme.
  prefs::set_editor_background_color_dark_theme(D(":GREY20"));
  w->update_element_theme_colors();
  check(QColor(255, 255, 255), QColor(51, 51, 51), true);

  preference::set_appearance_theme(ide::Theme::Light);
  w->update_element_theme_colors();
  check(QColor(0, 0, 0), QColor(255, 255, 255), false);
  // Leaving the dark theme has to restore the system's window colour, not just some light one.
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), ide::system_palette().color(QPalette::Window));
}

TEST_F(IdeInterfaceTest, WritesFromAnotherThreadLandAbovePromptAndKeepTheInput) {
  auto w = make_window();
  show(*w);
  ide::ListenerEditor* l = w->listener();
  // An input without its closing parenthesis and without Return: it must stay behind the prompt
  // while output is written above it.
  ide_testing::type(*l, "(half");
  // The lambda holds references to locals of this test, so the thread must have finished before
  // they go out of scope.
  QThread* writer = QThread::create([&] {
    for (int i = 0; i < 3; ++i) w->write_to_listener(std::vector<std::string>{"line " + std::to_string(i)}, model::OutputKind::Print);
  });
  writer->start();
  // Polling keeps this thread's event loop running while the writer works, so that writes handed
  // over to the window's thread can be carried out. The wait() after it makes sure the thread has
  // ended before it is deleted.
  ASSERT_TRUE(wait_until([&] { return writer->isFinished(); }));
  writer->wait();
  delete writer;
  EXPECT_EQ(l->toPlainText(), "line 0\nline 1\nline 2\n\n> (half");
  EXPECT_EQ(ide_testing::color_of(*l, "line 1"), preference::listener_print_color());

  // Lisp values are printed readably or not, as asked.
  w->write_to_listener(std::vector<model::Handle>{model::make_handle(embedded::make_string("str"))}, true, model::OutputKind::Normal);
  w->write_to_listener(std::vector<model::Handle>{model::make_handle(embedded::make_string("str"))}, false, model::OutputKind::Normal);
  EXPECT_EQ(l->toPlainText(), "line 0\nline 1\nline 2\n\"str\"\nstr\n\n> (half");
}

TEST_F(IdeInterfaceTest, RebuildGivesFreshListenersAndTheNewTitle) {
  auto w = make_window("a.lisp");
  show(*w);
  // Leaves one evaluated input in the history, while the next two lines add a second listener pane
  // and bring the file info to the front. The rebuild has to undo all but the history.
  ide_testing::type_and_enter(*w->listener(), "(+ 1 2)");
  w->listener_layout()->set_language_name("Scheme");
  w->ensure_file_info();
  w->rebuild(ide::CourseSummary{"VX2", 5, "Objects"});
  // Widgets given to deleteLater() are destroyed by an event that ordinary event processing may
  // hold back at this loop level. Sending that type explicitly removes them before the checks.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w->windowTitle(), "VX2 Lecture 5: Objects");
  // A lecture without a title (a first start offline) ends at its number, no colon after it.
  w->update_interface_for_current_lecture(ide::CourseSummary{"VX1", 0, ""});
  EXPECT_EQ(w->windowTitle(), "VX1 Lecture 0");
  w->update_interface_for_current_lecture(ide::CourseSummary{"VX2", 5, "Objects"});
  ASSERT_EQ(w->listener_layout()->panes().size(), 1);
  EXPECT_EQ(w->listener()->toPlainText(), "> ");
  // The inputs stay (they are kept across runs, so across a rebuild too).
  ASSERT_EQ(w->listener()->history().size(), 1u);
  EXPECT_EQ(w->listener()->history().front(), "(+ 1 2)");
  EXPECT_TRUE(w->file_panes_visible_p());
}

// The smallest window that takes part in the list of open interfaces. QDialog is the first base,
// so the widget part is already constructed when VarnixInterface receives this.
class OtherWindow : public QDialog, public ide::VarnixInterface {
 public:
  OtherWindow() : VarnixInterface(this) {}
};

TEST_F(IdeInterfaceTest, ClosingTheMainWindowClosesTheOtherWindows) {
  auto w = make_window();
  show(*w);
  OtherWindow other;
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  // Two entries, the main window and the dialog: windows of earlier tests must have left the list
  // when they were destroyed.
  EXPECT_EQ(ide::VarnixInterface::open_interfaces().size(), 2);
  w->close();
  EXPECT_TRUE(wait_until([&] { return !other.isVisible(); }));
}

}  // namespace
