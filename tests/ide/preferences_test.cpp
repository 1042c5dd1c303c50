// The preferences window opened from the main window's "Settings..." item, with the sample course
// current: every tab driven as a student drives it (clicks, keys, the real colour chooser and
// directory browser), then what Save leaves in the preferences, on disk and in the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "course_window_support.h"
#include "editor_support.h"
#include "ide/code_editor.h"
#include "model/course_listener_backend.h"
#include "ide/file_switchable_layout.h"
#include "ide/file_tree.h"
#include "ide/helper_line.h"
#include "ide/ide_interface.h"
#include "ide/ide_preferences.h"
#include "ide/lisp_lexer.h"
#include "ide/listener_editor.h"
#include "ide/listener_layout.h"
#include "ide/preferences_interface.h"
#include "ide/style_preferences_set.h"
#include "ide/time_travel_preferences_set.h"
#include "ide/user_directory_preferences_set.h"
#include "model/courses/course_fixture.h"
#include "model/courses/library_signatures.h"
#include "model/courses/sample_served.h"
#include "modal_support.h"
#include "shell/paths.h"
#include "shell/preferences.h"
#include "shell/preferences_accessors.h"

namespace fs = std::filesystem;
using namespace courses_test;
using ide::PreferencesInterface;
using ide_testing::on_next_modal;
using ide_testing::wait_until;

namespace {

const QColor kGrey13(33, 33, 33);

class PreferencesWindow : public ide_testing::CourseWindowTest {
 protected:
  // "Settings..." clicked; `act` runs on the window once its tabs are filled, and must end it.
  void settings(const std::function<void(PreferencesInterface&)>& act) {
    bool ran = false;
    std::function<void(PreferencesInterface*)> when_filled = [&](PreferencesInterface* d) {
      // The tabs fill themselves once the dialog is up (the Time Machine tab behind a progress
      // dialog): look again later rather than wait inside that run.
      if (!d->sets_initialised_p()) {
        on_next_modal<PreferencesInterface>(when_filled, window.get());
        return;
      }
      ran = true;
      act(*d);
      if (d->isVisible()) d->reject();  // a failed expectation must not leave the dialog open
    };
    on_next_modal<PreferencesInterface>(when_filled, window.get());
    QAction* item = window->action("Settings...");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(ran);
  }
  // The tab brought to the front, as the student clicks it.
  static void show_tab(PreferencesInterface& d, QWidget* tab) {
    d.tabs()->setCurrentWidget(tab);
    QTest::qWait(10);
  }
  // A click near the left end: a check box takes clicks on its box and text only.
  static QColor paper(ide::CodeEditor* e) { return e->lexer_()->defaultPaper(0); }
};

TEST_F(PreferencesWindow, SaveIsEnabledOnlyByAChangeOfTheStudentNotByFillingTheTabs) {
  open();
  settings([&](PreferencesInterface& d) {
    EXPECT_EQ(d.windowTitle(), "VX Varnix Preferences");
    EXPECT_EQ(d.tabs()->tabText(0), "Appearance");
    EXPECT_EQ(d.tabs()->tabText(1), "Time Machine");
    EXPECT_EQ(d.tabs()->tabText(2), "User Directory");
    EXPECT_FALSE(d.save_button()->isEnabled());
    ide::CodeEditor* sample = d.style_preferences_pane()->sample_code_pane();
    EXPECT_EQ(sample->text(), ide::default_sample_code_text());
    sample->setFocus();
    QTest::keyClicks(sample, "; mine");
    EXPECT_TRUE(d.save_button()->isEnabled());
    EXPECT_EQ(d.changed_prefs().size(), 1);
    click(d.cancel_button());
  });
  // Cancel wrote nothing.
  EXPECT_TRUE(prefs::sample_code_text().is_string());
  EXPECT_EQ(QString::fromStdString(prefs::sample_code_text().text()), ide::default_sample_code_text());
}

TEST_F(PreferencesWindow, DarkThemeAndFontSizeReachEveryPaneOfTheMainWindowOnSave) {
  ide::IdeInterface& w = open(course_file("01_src.lisp"));
  ide::ListenerEditor* second = w.listener_layout()->set_language_name("Scheme");
  ASSERT_NE(w.current_editor(), nullptr);
  const int helper_height = w.helper()->height();
  settings([&](PreferencesInterface& d) {
    ide::StylePreferencesSet* style = d.style_preferences_pane();
    EXPECT_TRUE(style->theme_button(ide::Theme::Light)->isChecked());
    click(style->theme_button(ide::Theme::Dark));
    // The sample shows the choice at once.
    EXPECT_EQ(paper(style->sample_code_pane()), kGrey13);
    QSpinBox* size = style->font_size_pane();
    size->setFocus();
    size->selectAll();
    QTest::keyClicks(size, "24");
    EXPECT_EQ(size->value(), 24);
    // Sizes beyond 1 to 100 cannot be entered.
    size->selectAll();
    QTest::keyClicks(size, "250");
    EXPECT_LE(size->value(), 100);
    size->selectAll();
    QTest::keyClicks(size, "24");
    EXPECT_EQ(style->sample_code_pane()->lexer_()->font(0).pointSize(), 24);
    click(d.save_button());
  });
  EXPECT_EQ(ide::preference::appearance_theme(), ide::Theme::Dark);
  EXPECT_TRUE(ide::VarnixInterface::application_dark_p());
  for (ide::ListenerEditor* l : w.listener_layout()->panes()) {
    EXPECT_EQ(l->palette().color(QPalette::Base), kGrey13);
    EXPECT_EQ(l->font().pointSize(), 24);
  }
  EXPECT_EQ(second->palette().color(QPalette::Base), kGrey13);
  EXPECT_EQ(paper(w.current_editor()), kGrey13);
  EXPECT_EQ(w.current_editor()->lexer_()->font(0).pointSize(), 24);
  EXPECT_EQ(w.helper()->background(), kGrey13);
  EXPECT_GT(w.helper()->height(), helper_height);
  EXPECT_EQ(ide::preference::editor_font_desc().pointSize(), 24);
}

TEST_F(PreferencesWindow, EachThemeChoiceIsStoredAsItsValue) {
  const struct {
    ide::Theme theme;
    const char* stored;
  } cases[] = {{ide::Theme::Auto, "NIL"}, {ide::Theme::Dark, ":DARK"}, {ide::Theme::Light, ":LIGHT"}};
  open();
  for (const auto& c : cases) {
    // Start each choice from another stored theme, so choosing changes something.
    ide::preference::set_appearance_theme(c.theme == ide::Theme::Dark ? ide::Theme::Light : ide::Theme::Dark);
    settings([&](PreferencesInterface& d) {
      click(d.style_preferences_pane()->theme_button(c.theme));
      click(d.save_button());
    });
    EXPECT_EQ(prefs::appearance_theme().print(), c.stored);
  }
}

TEST_F(PreferencesWindow, ColourChooserEditsThePairOfTheThemeInEffectAndCancelChangesNothing) {
  ide::IdeInterface& w = open(course_file("01_src.lisp"));
  settings([&](PreferencesInterface& d) {
    ide::StylePreferencesSet* style = d.style_preferences_pane();
    // Cancelled: nothing changes.
    on_next_modal<QColorDialog>([](QColorDialog* c) { c->reject(); }, &d);
    click(style->background_color_button());
    EXPECT_FALSE(d.save_button()->isEnabled());
    // In the dark theme the dark pair's background is edited, the light pair keeps its own.
    click(style->theme_button(ide::Theme::Dark));
    on_next_modal<QColorDialog>(
        [](QColorDialog* c) {
          EXPECT_EQ(c->windowTitle(), "Background Color");
          EXPECT_EQ(c->currentColor(), kGrey13);
          c->setCurrentColor(QColor("#102030"));
          c->accept();
        },
        &d);
    click(style->background_color_button());
    EXPECT_EQ(style->dark_theme_colors().second, QColor("#102030"));
    EXPECT_EQ(style->light_theme_colors().second, QColor(Qt::white));
    EXPECT_EQ(paper(style->sample_code_pane()), QColor("#102030"));
    click(d.save_button());
  });
  EXPECT_EQ(prefs::editor_background_color_dark_theme().print(), "\"#102030\"");
  EXPECT_EQ(paper(w.current_editor()), QColor("#102030"));
  EXPECT_EQ(w.listener()->palette().color(QPalette::Base), QColor("#102030"));
}

}  // namespace

namespace {

// The selected text of an option pane.
std::string shown(QComboBox* c) { return c->currentText().toStdString(); }

TEST_F(PreferencesWindow, TimeMachineOpensOnTheCourseThatFollowsTheCalendarWithItsChoicesDisabled) {
  open();
  settings([&](PreferencesInterface& d) {
    ide::TimeTravelPreferencesSet* time = d.time_travel_preferences_pane();
    show_tab(d, time);
    EXPECT_FALSE(time->travel_on_checkbox()->isChecked());
    EXPECT_FALSE(time->year_pane()->isEnabled());
    EXPECT_FALSE(time->course_pane()->isEnabled());
    EXPECT_FALSE(time->lecture_pane()->isEnabled());
    EXPECT_EQ(shown(time->year_pane()), std::to_string(year) + "/" + std::to_string((year + 1) % 100));
    EXPECT_EQ(shown(time->course_pane()), "VX1");
    EXPECT_EQ(shown(time->lecture_pane()), "03 Lists");
    EXPECT_EQ(time->lecture_pane()->count(), 3);  // lectures 1 to the last released one
    // Travelling enables the choices and changes nothing else.
    click(time->travel_on_checkbox());
    EXPECT_TRUE(time->lecture_pane()->isEnabled());
    EXPECT_EQ(shown(time->lecture_pane()), "03 Lists");
    EXPECT_TRUE(d.save_button()->isEnabled());
  });
}

TEST_F(PreferencesWindow, ChoosingAnEarlierLectureRebuildsTheMainWindowOnIt) {
  ide::IdeInterface& w = open(course_file("03_src.lisp"));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
  settings([&](PreferencesInterface& d) {
    ide::TimeTravelPreferencesSet* time = d.time_travel_preferences_pane();
    show_tab(d, time);
    click(time->travel_on_checkbox());
    // A year switch and back restores the lecture chosen in that year.
    QComboBox* lecture = time->lecture_pane();
    lecture->setFocus();
    QTest::keyClick(lecture, Qt::Key_Up);
    EXPECT_EQ(shown(lecture), "02 Functions");
    QComboBox* years = time->year_pane();
    ASSERT_GE(years->count(), 2);
    years->setFocus();
    QTest::keyClick(years, Qt::Key_Down);  // the year before
    EXPECT_EQ(shown(years), std::to_string(year - 1) + "/" + std::to_string(year % 100));
    EXPECT_EQ(shown(time->course_pane()), "VX1");
    QTest::keyClick(years, Qt::Key_Up);
    EXPECT_EQ(shown(lecture), "02 Functions");
    click(d.save_button());
  });
  // The course of lecture 2 was made and loaded: title, listener and the lecture's first file.
  EXPECT_EQ(w.windowTitle(), "VX1 Lecture 2: Functions");
  EXPECT_EQ(lisp_print("(list (course-lecture (current-course)) (course-freezed-p (current-course)))"), "(2 T)");
  EXPECT_EQ(prefs::current_lecture().print(), "2");
  EXPECT_EQ(prefs::course_freezed_p().print(), "T");
  ASSERT_NE(w.current_editor(), nullptr);
  EXPECT_EQ(w.current_editor()->metadata().lecture, 2);  // a file of lecture 2
  EXPECT_EQ(w.file_panes()->files().size(), 1);
  ide::ListenerEditor* l = w.listener();
  ASSERT_NE(l, nullptr);
  ide_testing::type(*l, "(twice 5)");
  QTest::keyClick(l, Qt::Key_Return);
  EXPECT_TRUE(wait_until([&] { return l->toPlainText().contains("\n10\n"); })) << l->toPlainText().toStdString();

  // Travelling back: the course follows the calendar again from the same year and name.
  settings([&](PreferencesInterface& d) {
    ide::TimeTravelPreferencesSet* time = d.time_travel_preferences_pane();
    show_tab(d, time);
    EXPECT_TRUE(time->travel_on_checkbox()->isChecked());
    EXPECT_EQ(shown(time->lecture_pane()), "02 Functions");
    click(time->travel_on_checkbox());
    click(d.save_button());
  });
  EXPECT_EQ(w.windowTitle(), "VX1 Lecture 3: Lists");
  EXPECT_EQ(prefs::course_freezed_p().print(), "NIL");
}

TEST_F(PreferencesWindow, ACourseNamedWithCzechLettersIsChosenMadeAndShown) {
  // The server's course "Čeština" (VX1's files, each line naming its course) in the mirror.
  const std::string name = "Čeština";
  const fs::path czech = course_dir(year, name);
  fs::copy(course_dir(year, "VX1"), czech, fs::copy_options::recursive);
  for (const auto& e : fs::directory_iterator(czech / "src")) {
    std::string text = read_file(e.path());
    const std::size_t at = text.find(":COURSE \"VX1\"");
    if (at != std::string::npos) text.replace(at, 14, ":COURSE \"" + name + "\"");
    write_file(e.path(), text);
  }
  ide::IdeInterface& w = open();
  std::string lecture;
  settings([&](PreferencesInterface& d) {
    ide::TimeTravelPreferencesSet* time = d.time_travel_preferences_pane();
    show_tab(d, time);
    click(time->travel_on_checkbox());
    QComboBox* courses = time->course_pane();
    ASSERT_GE(courses->findText(QString::fromStdString(name)), 0) << "the course is offered by its name";
    // Chosen with the keyboard, as the student steps through the list.
    courses->setFocus();
    QTest::keyClick(courses, Qt::Key_Home);
    for (int i = 0; i < courses->count() && shown(courses) != name; ++i) QTest::keyClick(courses, Qt::Key_Down);
    ASSERT_EQ(shown(courses), name);
    lecture = shown(time->lecture_pane());
    click(d.save_button());
  });
  EXPECT_EQ(lecture, "01 Expressions");
  EXPECT_EQ(w.windowTitle().toStdString(), name + " Lecture 1: Expressions");
  EXPECT_EQ(w.file_tree_pane()->tree()->headerItem()->text(0).toStdString(), name + " Files");
  EXPECT_EQ(prefs::course_name().print(), "\"" + name + "\"");
  EXPECT_EQ(lisp_print("(course-name (current-course))"), "\"" + name + "\"");
  // The course's files were loaded (TWICE is defined by 01_src.lisp) and its own files open.
  ide::ListenerEditor* l = w.listener();
  ide_testing::type(*l, "(twice 5)");
  QTest::keyClick(l, Qt::Key_Return);
  EXPECT_TRUE(wait_until([&] { return l->toPlainText().endsWith("(twice 5)\n10\n\n> "); })) << l->toPlainText().toStdString();
  ASSERT_NE(w.current_editor(), nullptr);
  EXPECT_NE(w.current_editor()->file().toStdString().find("/" + name + "/"), std::string::npos)
      << w.current_editor()->file().toStdString();
}

}  // namespace

namespace {

// The directory browser answered with `location` (a directory that exists).
void choose_location(PreferencesInterface& d, const fs::path& location) {
  on_next_modal<QFileDialog>(
      [location](QFileDialog* chooser) {
        // Opened into the directory, the browser's Choose takes the directory itself.
        chooser->setDirectory(QString::fromStdString(location.string()));
        QMetaObject::invokeMethod(chooser, "accept");  // what the Choose button does
      },
      &d);
  QTest::mouseClick(d.user_directory_preferences_pane()->browse_button(), Qt::LeftButton);
}

// The message box the tab shows, its text kept and the box closed.
void expect_message(PreferencesInterface& d, std::string* text) {
  on_next_modal<QMessageBox>(
      [text](QMessageBox* box) {
        *text = box->text().toStdString();
        box->accept();
      },
      &d);
}

TEST_F(PreferencesWindow, TheUserDirectoryMovesWithTheStudentsFilesCopiedAndTheirTimesKept) {
  // The student's own files in the present user directory, one of them from long ago.
  const fs::path current = shell::local_student_path().to_local();
  const fs::path old_file = current / "VX1" / "řešení.lisp";
  write_file(old_file, "(defun čtverec (x) (* x x))\n");
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(old_file, long_ago);
  const fs::path location = root / "Nové místo";
  fs::create_directories(location);

  ide::IdeInterface& w = open();
  settings([&](PreferencesInterface& d) {
    ide::UserDirectoryPreferencesSet* tab = d.user_directory_preferences_pane();
    show_tab(d, tab);
    EXPECT_FALSE(tab->copy_files_checkbox()->isEnabled());
    choose_location(d, location);
    EXPECT_EQ(tab->location_pane()->text().toStdString(), location.string() + "/");
    EXPECT_TRUE(tab->copy_files_checkbox()->isEnabled());
    EXPECT_TRUE(d.save_button()->isEnabled());
    click(tab->copy_files_checkbox());
    EXPECT_TRUE(tab->copy_files_checkbox()->isChecked());
    click(d.save_button());
  });
  const fs::path moved = location / "VX Varnix";
  EXPECT_EQ(read_file(moved / "VX1" / "řešení.lisp"), "(defun čtverec (x) (* x x))\n");
  // The file keeps its time (to the second, as the mirror keeps times).
  const auto kept = fs::last_write_time(moved / "VX1" / "řešení.lisp") - long_ago;
  EXPECT_LT(std::chrono::abs(kept), std::chrono::seconds(1));
  EXPECT_EQ(prefs::local_usr_dir().text(), moved.string() + "/");
  EXPECT_EQ(shell::local_student_path().to_local(), moved.string() + "/");
  // The old directory is left as it was.
  EXPECT_EQ(read_file(old_file), "(defun čtverec (x) (* x x))\n");
  // The main window was rebuilt: the course is current again and the listener answers.
  EXPECT_EQ(w.windowTitle(), "VX1 Lecture 3: Lists");
  EXPECT_EQ(lisp_print("(course-name (current-course))"), "\"VX1\"");
}

TEST_F(PreferencesWindow, CopyingIntoTheUserDirectoryItselfOrOntoAnExistingOneIsRefused) {
  const fs::path current = shell::local_student_path().to_local();
  const fs::path inside = current / "VX1";
  fs::create_directories(inside);
  const fs::path elsewhere = root / "elsewhere";
  fs::create_directories(elsewhere / "VX Varnix");  // a user directory is there already
  const fs::path fresh = root / "fresh";
  fs::create_directories(fresh);
  open();
  settings([&](PreferencesInterface& d) {
    ide::UserDirectoryPreferencesSet* tab = d.user_directory_preferences_pane();
    show_tab(d, tab);
    const QString present = tab->location_pane()->text();
    std::string message;

    // Without copying, a place inside the user directory is accepted.
    choose_location(d, inside);
    EXPECT_EQ(tab->location_pane()->text().toStdString(), inside.string() + "/");
    // Switching copying on there is refused and the location goes back.
    expect_message(d, &message);
    click(tab->copy_files_checkbox());
    EXPECT_EQ(message, "Cannot copy the user directory inside itself.");
    EXPECT_EQ(tab->location_pane()->text(), present);
    EXPECT_FALSE(tab->copy_files_checkbox()->isEnabled());
    EXPECT_FALSE(d.save_button()->isEnabled());

    // Copying onto an existing user directory: told, and copying switched off.
    choose_location(d, elsewhere);
    expect_message(d, &message);
    click(tab->copy_files_checkbox());
    EXPECT_EQ(message, "Cannot copy the user directory into this location. A directory named \"VX Varnix\" already exists.");
    EXPECT_FALSE(tab->copy_files_checkbox()->isChecked());

    // With copying on, choosing a place inside is refused at once.
    choose_location(d, fresh);
    click(tab->copy_files_checkbox());
    EXPECT_TRUE(tab->copy_files_checkbox()->isChecked());
    message.clear();
    expect_message(d, &message);
    choose_location(d, inside);
    EXPECT_EQ(message, "Cannot copy the user directory inside itself.");
    EXPECT_EQ(tab->location_pane()->text(), present);

    // Choosing the present location again undoes the change.
    choose_location(d, fresh);
    EXPECT_TRUE(d.save_button()->isEnabled());
    choose_location(d, fs::path(present.toStdString()).parent_path());
    EXPECT_FALSE(d.save_button()->isEnabled());
    EXPECT_FALSE(tab->copy_files_checkbox()->isEnabled());
  });
  EXPECT_TRUE(prefs::local_usr_dir().is_nil());
}

}  // namespace
