// The language-elements panel of the real main window on the sample course: the browser's list,
// filters and sorting, the Details text, Trace/Untrace/Undefine/Find Source through the window's
// own menu items and the panel's buttons, the value inspector, the helper line, and the Lisp
// indentation of the editors and the listener.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include "editor_support.h"
#include "listener_support.h"
#include "ide/code_editor.h"
#include "model/course_listener_backend.h"
#include "ide/element_info_pane.h"
#include "ide/elements_browser.h"
#include "ide/helper_line.h"
#include "ide/ide_interface.h"
#include "ide/language_elements_interface.h"
#include "ide/listener_editor.h"
#include "ide/value_inspector.h"
#include "model/courses/course_fixture.h"
#include "model/courses/library_signatures.h"
#include "model/courses/sample_served.h"
#include "shell/preferences.h"

using namespace courses_test;
using ide_testing::type;
using ide_testing::type_and_enter;
using ide_testing::wait_until;

namespace {

class LanguageElements : public CourseTest {
 protected:
  void SetUp() override {
    CourseTest::SetUp();
    QSettings(QString::fromStdString(shell::preferences_file(shell::product_path(shell::kProduct))),
              QSettings::IniFormat)
        .clear();
    ASSERT_NO_FATAL_FAILURE(make_sample_course_current(root / "served", sync));
    w = std::make_unique<ide::IdeInterface>(backend, ide::CourseSummary{"VX1", 3, "Lists"});
    w->resize(1300, 800);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_TRUE(wait_until([&] { return w->shown_p(); }));
    lei = w->lei_pane();
    browser = lei->browser_pane();
  }
  void TearDown() override {
    w.reset();
    CourseTest::TearDown();
  }

  // The texts of one column of the rows the browser shows, top to bottom.
  QStringList column(model::ElementColumn c) const {
    QStringList out;
    const QAbstractItemModel* m = browser->list_panel()->model();
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, static_cast<int>(c)).data().toString();
    return out;
  }
  int row_named(const QString& name) const { return static_cast<int>(column(model::ElementColumn::Name).indexOf(name)); }
  // Clicks the browser row of the element, which gives the panel the focus; the window notices.
  void click_row(const QString& name) {
    lei->tabs()->setCurrentIndex(1);
    const int row = row_named(name);
    ASSERT_GE(row, 0) << name.toStdString();
    QTableView* list = browser->list_panel();
    list->scrollTo(list->model()->index(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 1)).center());
    ASSERT_TRUE(wait_until([&] { return w->focused_panel() == lei; }));
  }
  void show_every_element() {
    lei->tabs()->setCurrentIndex(1);
    if (browser->lisp_check()->isChecked()) QTest::mouseClick(browser->lisp_check(), Qt::LeftButton);
    if (browser->lecture_check()->isChecked()) QTest::mouseClick(browser->lecture_check(), Qt::LeftButton);
  }
  bool enabled(const QString& item) {
    w->update_command_states();
    return w->action(item)->isEnabled();
  }

  model::CourseListenerBackend backend;
  std::unique_ptr<ide::IdeInterface> w;
  ide::LanguageElementsInterface* lei = nullptr;
  ide::LanguageElementsBrowser* browser = nullptr;
};

TEST_F(LanguageElements, TheBrowserListsTheLecturesElementsFiltersAndSorts) {
  // Default filter: only elements defined in a ".lisp" file of a lecture.
  const int twice = row_named("TWICE");
  ASSERT_GE(twice, 0) << column(model::ElementColumn::Name).join(' ').toStdString();
  EXPECT_EQ(column(model::ElementColumn::Kind)[twice], "Function");
  EXPECT_EQ(column(model::ElementColumn::Lecture)[twice], "1");
  EXPECT_EQ(column(model::ElementColumn::Source)[twice], "01_src.lisp");
  EXPECT_GE(row_named("LIST-LENGTH*"), 0);
  EXPECT_LT(row_named("CAR"), 0);  // the library's, not from a lecture's file
  show_every_element();
  EXPECT_GE(row_named("CAR"), 0);
  EXPECT_GE(row_named("LAMBDA"), 0);

  // The text matches, blanks around it ignored, in any column's text.
  QTest::keyClicks(browser->text_filter(), "  twi ");
  EXPECT_EQ(column(model::ElementColumn::Name), QStringList{"TWICE"});
  browser->text_filter()->clear();
  QTest::keyClicks(browser->text_filter(), "special");
  EXPECT_GE(row_named("LAMBDA"), 0);
  EXPECT_LT(row_named("TWICE"), 0);
  browser->text_filter()->clear();

  // A click on a header sorts by that column; a second click reverses it.
  QHeaderView* header = browser->list_panel()->horizontalHeader();
  // Each title reads whole, and the course's longer names are not cut.
  for (model::ElementColumn c : {model::ElementColumn::Traced, model::ElementColumn::Lecture}) {
    const int i = static_cast<int>(c);
    const QString title = browser->list_panel()->model()->headerData(i, Qt::Horizontal).toString();
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    EXPECT_GE(header->sectionSize(i), std::max(50, header->fontMetrics().horizontalAdvance(title) + margins))
        << title.toStdString();
  }
  EXPECT_GT(header->sectionSize(static_cast<int>(model::ElementColumn::Name)),
            browser->list_panel()->fontMetrics().horizontalAdvance("SUM-OF-SQUARES"));
  auto click_header = [&](model::ElementColumn c) {
    const int x = header->sectionViewportPosition(static_cast<int>(c)) + header->sectionSize(static_cast<int>(c)) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  };
  auto sorted = [](QStringList l, bool descending) {
    std::sort(l.begin(), l.end(), [&](const QString& a, const QString& b) {
      const int c = QString::compare(a, b, Qt::CaseInsensitive);
      return descending ? c > 0 : c < 0;
    });
    return l;
  };
  click_header(model::ElementColumn::Kind);
  const QStringList kinds = column(model::ElementColumn::Kind);
  EXPECT_EQ(kinds, sorted(kinds, false));
  click_header(model::ElementColumn::Kind);
  EXPECT_EQ(column(model::ElementColumn::Kind), sorted(kinds, true));

  // The filter and the sorting are stored when the window closes, and come back.
  w->close();
  w.reset();
  w = std::make_unique<ide::IdeInterface>(backend, ide::CourseSummary{"VX1", 3, "Lists"});
  w->show();
  ASSERT_TRUE(wait_until([&] { return w->shown_p(); }));
  browser = w->lei_pane()->browser_pane();
  EXPECT_FALSE(browser->lisp_check()->isChecked());
  EXPECT_FALSE(browser->lecture_check()->isChecked());
  EXPECT_EQ(browser->proxy().sortColumn(), static_cast<int>(model::ElementColumn::Kind));
  EXPECT_EQ(browser->proxy().sortOrder(), Qt::DescendingOrder);
}

TEST_F(LanguageElements, DetailsTextOfEachKindInItsFaces) {
  // A class, a global variable and a macro as a course library would define them, from a file.
  lisp("(let ((*definition-location* (list :source #p\"/tmp/shapes.lisp\" :lecture 3))"
       "      (*package* (course-package *current-course*)))"
       "  (eval (read-from-string \"(model::defvxclass shape (model::vx-object) ((model::name)))\"))"
       "  (eval (read-from-string \"(model::defvxclass circle (shape) ((model::radius)))\"))"
       "  (eval (read-from-string \"(model::defvxvar *limit* :documentation \\\"The largest size.\\\")\"))"
       "  (setf (symbol-value (find-symbol \"*LIMIT*\")) 10)"
       "  t)");
  w->listener()->setFocus();
  type_and_enter(*w->listener(), "(twice 1)");  // after an evaluation the panel lists them
  show_every_element();
  struct Case {
    QString symbol;
    QString text;
  };
  const Case cases[] = {
      {"twice", "\nFunction TWICE \ndefined in 01_src.lisp, lecture 1\n\nSyntax:\n(TWICE X)\n"},
      {"lambda",
       "\nSpecial Operator LAMBDA \ndefined in 01-language.wlib06, lecture 3\n\nSyntax:\n(LAMBDA (parameter*) form*)\n\nDocumentation:\nAn anonymous function.\n"},
      {"circle",
       "\nClass CIRCLE \ndefined in shapes.lisp, lecture 3\n\nDirect superclasses:\n(SHAPE)\n\nClass precedence list:\n"
       "(CIRCLE SHAPE VX-OBJECT STANDARD-OBJECT T)\n"},
      {"*limit*", "\nGlobal Variable *LIMIT* \ndefined in shapes.lisp, lecture 3\n\nValue: 10\n\nDocumentation:\nThe largest size.\n"},
  };
  for (const Case& c : cases) {
    lei->set_elements_for_symbol(c.symbol);
    EXPECT_EQ(lei->info_pane()->toPlainText().toStdString(), c.text.toStdString()) << c.symbol.toStdString();
  }

  // Faces: the kind word of a function navy and italic, section titles orange, names in the
  // theme's foreground.
  lei->set_elements_for_symbol("twice");
  auto format_at = [&](int position) {
    QTextCursor cursor(lei->info_pane()->document());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
  };
  const QString text = lei->info_pane()->toPlainText();
  EXPECT_EQ(format_at(text.indexOf("Function")).foreground().color(), ide::kColorNavy);
  EXPECT_TRUE(format_at(text.indexOf("Function")).fontItalic());
  EXPECT_EQ(format_at(text.indexOf("Syntax:")).foreground().color(), ide::kColorOrange);
  const QColor light_name = format_at(text.indexOf("TWICE")).foreground().color();
  // After a theme change the text is written again in the new theme's foreground.
  w->update_element_theme_colors(ide::Theme::Dark);
  const QColor dark_name = format_at(lei->info_pane()->toPlainText().indexOf("TWICE")).foreground().color();
  EXPECT_NE(light_name, dark_name);
  EXPECT_GT(dark_name.lightness(), 128);
  // Navy would be nearly invisible on the dark background: the kind word is lightened until it reads.
  const QColor dark_kind = format_at(lei->info_pane()->toPlainText().indexOf("Function")).foreground().color();
  EXPECT_NE(dark_kind, ide::kColorNavy);
  EXPECT_GE(ide::contrast_ratio(dark_kind, lei->info_pane()->palette().color(QPalette::Base)), 3.0);
  w->update_element_theme_colors(ide::Theme::Light);

  // One block that fails (an operator proxy whose symbol lost its definition) ends with the error's
  // text; the blocks after it stay whole.
  const std::string pieces = lisp_print(
      "(apply #'concatenate 'string (mapcar #'first (lev-details-pieces"
      " (list (make-instance 'vx-operator-proxy :symbol (make-symbol \"GONE\"))"
      "       (fdefinition (find-symbol \"TWICE\" (course-package *current-course*)))))))");
  EXPECT_EQ(pieces, "\"\nError: Symbol #:GONE is not an operator. \n\nFunction TWICE \ndefined in 01_src.lisp, lecture 1\n\nSyntax:\n(TWICE X)\n\"");

  // A symbol that is not accessible in the course package has no elements.
  lei->set_elements_for_symbol("no-such-symbol-anywhere");
  EXPECT_TRUE(lei->elements().empty());
  EXPECT_EQ(lei->info_pane()->toPlainText(), "");
}

TEST_F(LanguageElements, TraceAndUntraceFromTheCodeMenuReachTheListener) {
  click_row("TWICE");
  EXPECT_TRUE(enabled("Trace"));
  EXPECT_FALSE(enabled("Untrace"));
  w->action("Trace")->trigger();
  EXPECT_EQ(column(model::ElementColumn::Traced)[row_named("TWICE")], "Y");
  EXPECT_NE(lei->info_pane()->toPlainText().indexOf("\ntraced\n"), -1);

  ide::ListenerEditor* listener = w->listener();
  listener->setFocus();
  type_and_enter(*listener, "(twice 3)");
  const QString out = listener->toPlainText();
  EXPECT_NE(out.indexOf("TWICE"), out.lastIndexOf("TWICE")) << out.toStdString();  // the call and its trace lines
  EXPECT_NE(out.indexOf("X: 3"), -1) << out.toStdString();
  EXPECT_NE(out.indexOf("\n6\n"), -1) << out.toStdString();

  click_row("TWICE");
  EXPECT_FALSE(enabled("Trace"));
  ASSERT_TRUE(enabled("Untrace"));
  w->action("Untrace")->trigger();
  EXPECT_EQ(column(model::ElementColumn::Traced)[row_named("TWICE")], "");
  listener->setFocus();
  listener->clear_input();
  const int before = static_cast<int>(listener->toPlainText().size());
  type_and_enter(*listener, "(twice 4)");
  EXPECT_EQ(listener->toPlainText().mid(before), "(twice 4)\n8\n\n> ");

  // With the Value tab selected the panel's commands have nothing to act on.
  click_row("TWICE");
  lei->tabs()->setCurrentIndex(2);
  EXPECT_FALSE(enabled("Trace"));
}

TEST_F(LanguageElements, UndefineRemovesTheElementFromTheListAndTheLanguage) {
  ide::ListenerEditor* listener = w->listener();
  listener->setFocus();
  type_and_enter(*listener, "(defun thrice (x) (* 3 x))");
  show_every_element();
  ASSERT_GE(row_named("THRICE"), 0);
  click_row("THRICE");
  EXPECT_TRUE(enabled("Undefine"));
  EXPECT_EQ(ide::IdeInterface::action_title(w->action("Undefine")), "Undefine Function THRICE");
  QAction* button = lei->tab_action("BROWSER-PANE", "UNDEFINE");
  ASSERT_TRUE(button->isEnabled());
  button->trigger();  // the panel's own button asks nothing
  EXPECT_LT(row_named("THRICE"), 0);
  EXPECT_TRUE(lei->elements().empty());
  listener->setFocus();
  type_and_enter(*listener, "(thrice 2)");
  EXPECT_NE(listener->toPlainText().indexOf("THRICE"), listener->toPlainText().lastIndexOf("THRICE"));
  EXPECT_EQ(listener->toPlainText().indexOf("\n6\n"), -1);

  // A library's element cannot be undefined: the button is disabled and the element stays.
  click_row("CAR");
  EXPECT_FALSE(lei->tab_action("BROWSER-PANE", "UNDEFINE")->isEnabled());
  EXPECT_FALSE(enabled("Undefine"));
  lei->undefine_click();
  EXPECT_EQ(lei->elements().size(), 1u);
  EXPECT_GE(row_named("CAR"), 0);
}

TEST_F(LanguageElements, BrowserClicksMakeOneHistoryStep) {
  show_every_element();
  lei->set_elements_for_symbol("twice");
  const size_t past = lei->past().size();
  click_row("CAR");
  click_row("CDR");
  EXPECT_EQ(lei->past().size(), past + 1);  // one step for the run of clicks
  QAction* back = lei->tab_action("BROWSER-PANE", "HISTORY-BACK");
  ASSERT_TRUE(back->isEnabled());
  back->trigger();
  ASSERT_EQ(lei->elements().size(), 1u);
  EXPECT_EQ(lei->elements()[0].texts[static_cast<int>(model::ElementColumn::Name)], "TWICE");
  QAction* forth = lei->tab_action("BROWSER-PANE", "HISTORY-FORTH");
  ASSERT_TRUE(forth->isEnabled());
  forth->trigger();
  EXPECT_EQ(lei->elements()[0].texts[static_cast<int>(model::ElementColumn::Name)], "CDR");
  EXPECT_FALSE(forth->isEnabled());
}

TEST_F(LanguageElements, FindSourceOpensTheDefinition) {
  click_row("TWICE");
  ASSERT_TRUE(enabled("Find Source"));
  w->action("Find Source")->trigger();
  ide::CodeEditor* editor = w->current_editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->file().endsWith("01_src.lisp")) << editor->file().toStdString();
  EXPECT_EQ(editor->selectedText(), "(defun twice (x)\n  (* 2 x))");

  // Two definitions of one name: the student chooses; cancelling does nothing.
  lisp("(let ((*definition-location* (list :source #p\"/tmp/a.lisp\" :lecture 3))"
       "      (*package* (course-package *current-course*)))"
       "  (eval (read-from-string \"(model::defvxclass twice () ())\")) t)");
  w->listener()->setFocus();
  type_and_enter(*w->listener(), "(twice 1)");  // after an evaluation the panel lists the class too
  show_every_element();
  lei->set_elements_for_symbol("twice");
  ASSERT_EQ(lei->elements().size(), 2u);
  QString asked;
  QTimer::singleShot(100, [&] {
    if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
      asked = dialog->labelText();
      dialog->reject();
    }
  });
  editor->selectAll(false);
  lei->find_source_click();
  EXPECT_EQ(asked, "Choose a definition:");
  EXPECT_EQ(editor->selectedText(), "");
}

TEST_F(LanguageElements, FindSourceFindsTheDefinitionInTheEditedTextOfItsEditor) {
  // The student's own file, evaluated whole; a second TRIPLE further down was never evaluated.
  const std::filesystem::path dir = lisp("(namestring (course-student-local-path *current-course*))").to_utf8();
  std::filesystem::create_directories(dir);
  const QString file = QString::fromStdString((dir / "mine.lisp").string());
  const std::string year = lisp_print("(current-academic-year)");
  ide_testing::write_file(file, QByteArray::fromStdString(
                                    "#| varnix-plist: (:YEAR " + year + " :COURSE \"VX1\" :LECTURE 3) |#\n"
                                    "(defun triple (x)\n  (* 3 x))\n\n(triple 2)\n\n\n\n\n\n\n\n"
                                    ";; the same again, not evaluated\n(defun triple (y)\n  (+ y y y))\n"));
  ide::CodeEditor* editor = w->open_file(file);
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(w->action("Evaluate All Expressions"), nullptr);
  w->action("Evaluate All Expressions")->trigger();
  ASSERT_TRUE(wait_until([&] { return w->listener()->toPlainText().contains("\n6\n"); }))
      << w->listener()->toPlainText().toStdString();
  // Lines typed above the definition, and Find Source from the menu.
  editor->setFocus();
  editor->setCursorPosition(0, 0);
  for (const QString& line : {QString(";; Trojnásobek čísla"), QString(";; (a second line of notes)")}) {
    ide_testing::type(*editor, line);
    QTest::keyClick(editor, Qt::Key_Return);
  }
  ASSERT_TRUE(editor->text().startsWith(QString::fromUtf8(";; Trojnásobek čísla\n;; (a second line of notes)\n(defun")))
      << editor->text().toStdString();
  click_row("TRIPLE");
  ASSERT_TRUE(enabled("Find Source"));
  w->action("Find Source")->trigger();
  ASSERT_EQ(w->current_editor(), editor);
  EXPECT_EQ(editor->selectedText().toStdString(), "(defun triple (x)\n  (* 3 x))");

  // The definition typed anew at another place (the old text deleted): found there.
  editor->selectAll(true);
  ide_testing::type(*editor, "(+ 1 2)");
  QTest::keyClick(editor, Qt::Key_Return);
  ide_testing::type(*editor, "(defun triple (z) (* z 3))");
  // This time from the editor: the name selected with the keyboard.
  editor->setFocus();
  editor->setCursorPosition(1, 7);
  for (int i = 0; i < 6; ++i) QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_EQ(editor->selectedText(), "triple");
  ASSERT_TRUE(wait_until([&] { return enabled("Find Source"); }));
  w->action("Find Source")->trigger();
  EXPECT_EQ(editor->selectedText().toStdString(), "(defun triple (z) (* z 3))") << editor->text().toStdString();
}

TEST_F(LanguageElements, ValueInspectorShowsListsPlistsAndInstances) {
  lisp("(let ((*definition-location* (list :source #p\"/tmp/shapes.lisp\" :lecture 3))"
       "      (*package* (course-package *current-course*)))"
       "  (eval (read-from-string \"(model::defvxclass shape (model::vx-object) ((model::name)))\"))"
       "  (eval (read-from-string \"(model::defvxclass circle (shape) ((model::radius) (model::center)))\"))"
       "  t)");
  ide::ListenerEditor* listener = w->listener();
  listener->setFocus();
  type_and_enter(*listener, "(list 1 2)");
  lei->tabs()->setCurrentIndex(2);
  QApplication::processEvents();
  ide::ValueInspector* vi = lei->value_pane();
  auto cell = [&](int row, int col) {
    const QStandardItem* item = vi->rows_model().item(row, col);
    return item ? item->text() : QString("(no row %1)").arg(row);
  };
  auto row_of = [&](const QString& name) {
    for (int r = 0; r < vi->rows_model().rowCount(); ++r)
      if (cell(r, 0) == name) return r;
    return -1;
  };
  auto views = [&] {
    QStringList out;
    for (int i = 0; i < vi->view_choice()->count(); ++i) out << vi->view_choice()->itemText(i);
    return out;
  };
  auto double_click = [&](int row) {
    QTableView* t = vi->table();
    ASSERT_TRUE(wait_until([&] { return t->isVisible() && t->viewport()->height() > 40; }));
    const QRect r = t->visualRect(t->model()->index(row, 1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
  };

  EXPECT_EQ(vi->view_title()->text(), "View:");
  EXPECT_EQ(views(), (QStringList{"Listener Variables", "Global Variables", "Constant Variables"}));
  EXPECT_EQ(vi->rows_model().horizontalHeaderItem(0)->text(), "Variable");
  const int star = row_of("*");
  ASSERT_GE(star, 0);
  EXPECT_EQ(cell(star, 1), "(1 2)");
  double_click(star);
  EXPECT_EQ(vi->view_title()->text(), "View As:");
  EXPECT_EQ(vi->rows_model().horizontalHeaderItem(0)->text(), "Slot");
  EXPECT_EQ(views(), (QStringList{"Cons", "List"}));
  EXPECT_EQ(cell(0, 0), "CAR");
  EXPECT_EQ(cell(1, 1), "(2)");
  EXPECT_FALSE(vi->action("HISTORY-FORTH")->isEnabled());
  vi->select_view(1);
  EXPECT_EQ(cell(0, 0), "0");
  EXPECT_EQ(cell(1, 1), "2");

  // Back to the top level with the row selected that was left; then a plist.
  ASSERT_TRUE(vi->action("HISTORY-BACK")->isEnabled());
  vi->action("HISTORY-BACK")->trigger();
  EXPECT_EQ(vi->view_title()->text(), "View:");
  EXPECT_TRUE(vi->has_selection_p());
  listener->setFocus();
  type_and_enter(*listener, "(list (quote a) 1 (quote b) 2)");
  lei->tabs()->setCurrentIndex(2);
  double_click(row_of("*"));
  EXPECT_EQ(views(), (QStringList{"Cons", "List", "Plist"}));
  vi->select_view(2);
  ASSERT_EQ(vi->rows_model().rowCount(), 2);
  EXPECT_EQ(cell(0, 0), "A");
  EXPECT_EQ(cell(0, 1), "1");
  EXPECT_EQ(cell(1, 0), "B");

  // "To Listener" makes the selected value the listener's last value and writes it.
  vi->table()->selectRow(1);
  ASSERT_TRUE(vi->action("TO-LISTENER")->isEnabled());
  vi->action("TO-LISTENER")->trigger();
  EXPECT_TRUE(listener->toPlainText().contains("\n2\n")) << listener->toPlainText().toStdString();

  // An instance: one view per class of its inspectable precedence list, own slots only, sorted.
  lisp("(let ((*package* (course-package *current-course*)))"
       "  (setf (get 'language::* 'vx-listener-var-value)"
       "        (let ((c (make-instance (find-class (find-symbol \"CIRCLE\")))))"
       "          (setf (slot-value c 'radius) 2) c)) t)");
  vi->update_state();
  vi->action("HISTORY-BACK")->trigger();
  while (vi->has_past_p()) vi->action("HISTORY-BACK")->trigger();
  double_click(row_of("*"));
  EXPECT_EQ(views(), (QStringList{"CIRCLE", "SHAPE"}));
  ASSERT_EQ(vi->rows_model().rowCount(), 2);
  EXPECT_EQ(cell(0, 0), "CENTER");
  EXPECT_EQ(cell(0, 1), "unbound");
  EXPECT_EQ(cell(1, 0), "RADIUS");
  EXPECT_EQ(cell(1, 1), "2");
  vi->select_view(1);
  ASSERT_EQ(vi->rows_model().rowCount(), 1);
  EXPECT_EQ(cell(0, 0), "NAME");
}

// A list whose halves are shared forty times over prints as 2^40 leaves: the Value tab printed it
// whole on the window's thread (minutes, gigabytes). It prints with the listener's limits.
TEST_F(LanguageElements, TheValueTabPrintsAHugeSharedValueWithTheListenersLimits) {
  ide::ListenerEditor* listener = w->listener();
  listener->setFocus();
  type_and_enter(*listener, "(defun pair (x) (list x x))");
  type_and_enter(*listener, "(defun dag (n) (if (= n 0) nil (pair (dag (- n 1)))))");
  type_and_enter(*listener, "(dag 40)");
  ASSERT_TRUE(listener->toPlainText().contains("[cut off after 100,000 characters]")) << listener->toPlainText().right(300).toStdString();
  lei->tabs()->setCurrentIndex(2);
  QApplication::processEvents();
  ide::ValueInspector* vi = lei->value_pane();
  int star = -1;
  for (int r = 0; r < vi->rows_model().rowCount(); ++r)
    if (vi->rows_model().item(r, 0)->text() == "*") star = r;
  ASSERT_GE(star, 0);
  const QString text = vi->rows_model().item(star, 1)->text();
  EXPECT_LE(text.size(), 100000 + 100);
  EXPECT_TRUE(text.endsWith(" ... [cut off after 100,000 characters]")) << text.right(100).toStdString();
  // Its parts as well.
  QTableView* t = vi->table();
  ASSERT_TRUE(wait_until([&] { return t->isVisible() && t->viewport()->height() > 40; }));
  const QRect r = t->visualRect(t->model()->index(star, 1));
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
  ASSERT_EQ(vi->rows_model().rowCount(), 2);
  EXPECT_EQ(vi->rows_model().item(0, 0)->text(), "CAR");
  EXPECT_TRUE(vi->rows_model().item(0, 1)->text().endsWith("[cut off after 100,000 characters]"));
}

TEST_F(LanguageElements, HelperLineShowsTheSyntaxOfTheOperatorBeingTyped) {
  ide::ListenerEditor* listener = w->listener();
  listener->setFocus();
  type(*listener, "(twice ");
  ASSERT_TRUE(wait_until([&] { return w->helper()->message() == "Syntax of TWICE is (TWICE X)"; }))
      << w->helper()->message().toStdString();
  // The panel follows the operator being typed.
  ASSERT_EQ(lei->elements().size(), 1u);
  EXPECT_EQ(lei->elements()[0].texts[static_cast<int>(model::ElementColumn::Name)], "TWICE");

  ide::CodeEditor* editor = w->open_file(QString::fromStdString((student / "mine.lisp").string()));
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  QTest::keyClicks(editor, "(cons ");
  ASSERT_TRUE(wait_until([&] { return w->helper()->message() == "Syntax of CONS is (CONS ELEMENT LIST)"; }))
      << w->helper()->message().toStdString();
  // A built-in whose parameters are the system's own symbols shows them as the student writes them.
  QTest::keyClicks(editor, "1 2)");
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, "(< ");
  ASSERT_TRUE(wait_until([&] { return w->helper()->message() == "Syntax of < is (< X1 &REST NUMBERS)"; }))
      << w->helper()->message().toStdString();
}

TEST_F(LanguageElements, ReturnAndTabIndentLisp) {
  ide::CodeEditor* editor = w->open_file(QString::fromStdString((student / "indent.lisp").string()));
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  struct Case {
    const char* before;  // the text before the new line
    int column;
  };
  const Case cases[] = {
      {"(defun f (x)", 2},          // a definition's body
      {"(defun f\n", 7},            // its lambda list, still before the body
      {"(let ((a 1)", 6},           // the next binding under the first
      {"(let ((a 1))", 2},          // a binding form's body
      {"(list 1", 6},               // arguments align
      {"(list", 1},                 // nothing after the operator
      {"(list \"a (b\" 'c", 6},     // strings do not count
      {"'(a", 2},                   // data
      {"(f (g 1)) ; (x", 0},        // comments do not count
      {"(if (null x)\n    0", 4},   // as the previous argument
  };
  for (const Case& c : cases) {
    editor->setText(QString::fromUtf8(c.before));
    editor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClick(editor, Qt::Key_Return);
    const long line = editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                            editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETLINEINDENTATION, static_cast<unsigned long>(line)),
              c.column)
        << c.before;
  }
  // Tab re-indents a line wherever the cursor is, keeping the cursor on its text.
  editor->setText("(defun f (x)\n        (car x))");
  editor->setCursorPosition(1, 10);
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(editor->text(), "(defun f (x)\n  (car x))");
  int line = 0, index = 0;
  editor->getCursorPosition(&line, &index);
  EXPECT_EQ(index, 4);

  // A double click selects a whole symbol, in the editor and in the listener.
  editor->setText("(list-sum (list 1 2))");
  const int x = static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 7L));
  const int y = static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, 7L));
  QTest::mouseDClick(editor->viewport(), Qt::LeftButton, {}, QPoint(x + 2, y + 4));

  EXPECT_EQ(editor->selectedText(), "list-sum");
  ide::ListenerEditor* listener = w->listener();
  listener->setFocus();
  type(*listener, "(list-sum '(1 2))");
  QTextCursor c(listener->document());
  c.setPosition(static_cast<int>(listener->toPlainText().indexOf("sum")));
  QTest::mouseDClick(listener->viewport(), Qt::LeftButton, {}, listener->cursorRect(c).center());
  EXPECT_EQ(listener->textCursor().selectedText(), "list-sum");
}

}  // namespace
