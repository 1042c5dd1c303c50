/*
 * Checks the preference store: Lisp data kept as printed text in an ini file, read and written
 * through C++ accessors and through Lisp ones that share it. A read takes the stored text, parses
 * it and falls back to the default when the key is missing or the text is unusable, without
 * writing anything. At start-up init_preferences copies an older product's file and then moves old
 * keys to their new names, once. To see both sides, the tests put raw text into the files with
 * QSettings and read it back, past the accessors.
 */
#include <gtest/gtest.h>

#include <QSettings>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "embedded/boundary.h"
#include "shell/preferences.h"
#include "shell/preferences_accessors.h"
#include "shell/scoped_home.h"

namespace fs = std::filesystem;
using shell::LispData;
using shell::read_lisp_data;

namespace {

class PreferencesTest : public ::testing::Test {
 protected:
  // The clock is shared by the whole process. Without this reset a later test would go on with a
  // fixed date.
  ~PreferencesTest() override { shell::set_clock(nullptr); }
  fs::path store_file() const { return home_.config() / ".vx-varnix/2.0.ini"; }
  fs::path old_store_file() const { return home_.config() / ".vx-varnix/1.2.ini"; }
  // The raw text kept in a product's file under a key.
  static QVariant raw(const fs::path& file, const char* key) {
    // Reads the file directly, so it shows what is stored and not what an accessor falls back to.
    // A missing key gives an invalid QVariant, which the migration test uses to see that a key is
    // gone.
    return QSettings(QString::fromStdString(file.string()), QSettings::IniFormat).value(key);
  }
  static void put_raw(const fs::path& file, const char* key, const char* text) {
    QSettings s(QString::fromStdString(file.string()), QSettings::IniFormat);
    s.setValue(key, QString(text));
    // Writes the text to disk at once, before the code under test opens the same file.
    s.sync();
  }
  // The form's value as the store prints data.
  static std::string lisp(const std::string& form) {
    // %print-data prints the value in the store's own notation, so results can be compared with
    // the raw text in the file.
    embedded::CallResult r = embedded::eval_text("(%print-data " + form + ")", "MODEL");
    EXPECT_TRUE(r.ok()) << form << ": " << r.message;
    return r.ok() ? r.value().to_utf8() : std::string();
  }
  shell_testing::ScopedHome home_;
};

// Fills the fields as mktime wants them: 1 September 2025 becomes year 125 and month 8. Noon keeps
// the day clear of midnight, and -1 leaves it to mktime to find out whether summer time applies.
std::time_t local_time(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST_F(PreferencesTest, TheStoreIsTheIniFileOfTheProductPath) {
  EXPECT_EQ(shell::preferences_file(shell::product_path(shell::kProduct)), store_file().string());
  prefs::set_appearance_theme(LispData::keyword("DARK"));
  EXPECT_TRUE(fs::exists(store_file()));
  // The key is the path and the name joined by slashes, and the value is the printed datum, so a
  // keyword keeps its colon.
  EXPECT_EQ(raw(store_file(), "CL-USER/Appearance/Theme").toString(), ":DARK");
}

// The table gives the defaults as text, and each is parsed before comparing, so the comparison is
// between data and not between spellings.
TEST_F(PreferencesTest, EveryPreferenceReadsAsItsDefaultAndAReadWritesNothing) {
  struct Expected {
    const char* path_and_name;
    const char* value;
  };
  const Expected table[] = {
      {"CL-USER/IDE Interface/LEI Width", "300"},
      {"CL-USER/IDE Interface/File Tree Width", "250"},
      {"CL-USER/IDE Interface/LEI Visible", "T"},
      {"CL-USER/IDE Interface/File Tree Visible", "T"},
      {"CL-USER/IDE Interface/Editor Listener Ratios", "(200 100)"},
      {"CL-USER/IDE Interface/Toolbar States",
       "(:ITEMS (EVALUATE EVALUATE-ALL LOAD-FILES :SPACE TRACE UNTRACE FIND-SOURCE :SPACE HISTORY-FORTH "
       "HISTORY-BACK :SPACE TOGGLE-FILE-TREE TOGGLE-LEI))"},
      {"CL-USER/Appearance/Theme", ":LIGHT"},
      {"CL-USER/Editor/Foreground Color Light Theme", ":BLACK"},
      {"CL-USER/Editor/Background Color Light Theme", ":WHITE"},
      {"CL-USER/Editor/Foreground Color Dark Theme", ":WHITE"},
      {"CL-USER/Editor/Background Color Dark Theme", ":GREY13"},
      {"CL-USER/Editor/Line Numbers Color", ":GREY68"},
      {"CL-USER/Editor/Font Description", ":SYSTEM-FIXED-FONT"},
      {"CL-USER/Preferences Interface/Style Preferences Set/Sample Code",
       "\"(defun pt-dist (ax ay bx by)\n  (let ((xlen (- ax bx))\n        (ylen (- ay by)))\n    (sqrt (+ (* xlen "
       "xlen)\n             (* ylen ylen)))))\""},
      {"CL-USER/Listener/Print Color", ":BLUE"},
      {"CL-USER/Listener/Warning Color", ":DARKORANGE2"},
      {"CL-USER/Listener/Error Color", ":RED"},
      {"CL-USER/Listener/Maximum Lines", "10000"},
      {"CL-USER/Language Elements Interface/Tab", "INFO-PANE"},
      {"CL-USER/Language Elements Interface/Browser/Sorting", "(\"Name\" NIL)"},
      {"CL-USER/Language Elements Interface/Browser/Filter", "(LISP LECTURE)"},
      {"MODEL/System/User Path", "NIL"},
      {"MODEL/Precompiler/Optimize", "T"},
      {"MODEL/Course/Name", "\"VX1\""},
      {"MODEL/Course/Current Lecture", "1"},
      {"MODEL/Course/Freezed", "NIL"},
      {"MODEL/Course/Server", "NIL"},
      {"MODEL/Preferences/Defpref Old Paths Migrated", "NIL"},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.path_and_name);
    // find gives null for an unknown key, so the assertion has to come before p is used.
    const prefs::Preference* p = prefs::find(e.path_and_name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->read(), read_lisp_data(e.value));
  }
  // The extra one is the course year, whose default depends on the date. A preference added
  // without a row in the table makes this count fail.
  EXPECT_EQ(prefs::all().size(), std::size(table) + 1) << "the course year is checked on its own";
  EXPECT_EQ(prefs::course_year(), LispData::integer(shell::current_academic_year()));
  EXPECT_FALSE(fs::exists(store_file())) << "reading never writes a default";
  EXPECT_EQ(prefs::ide_interface_lei_width(), LispData::integer(300));
}

// Storing 5 and then reading with a default of 7 gives 5. A chosen value stays chosen even if it
// happened to match the default of its day.
TEST_F(PreferencesTest, AValueEqualToTheDefaultIsStoredExplicitly) {
  shell::set_user_preference_with_default(LispData::integer(5), {"MODEL", "Test"}, "Number");
  EXPECT_EQ(raw(store_file(), "MODEL/Test/Number").toString(), "5");
  EXPECT_EQ(shell::user_preference_with_default({"MODEL", "Test"}, "Number", LispData::integer(7)),
            LispData::integer(5))
      << "a later change of the default does not reach a stored value";

  prefs::set_course_year(LispData::integer(2024));
  // By this date the default would be 2030, so getting 2024 shows that the stored year wins.
  shell::set_clock([] { return local_time(2030, 10, 1); });
  EXPECT_EQ(prefs::course_year(), LispData::integer(2024));
}

// The academic year begins on 1 September: 31 August 2025 still belongs to 2024, and 1 January
// 2026 to 2025.
TEST_F(PreferencesTest, TheCourseYearDefaultFollowsTheAcademicYear) {
  struct Case {
    int year, month, day, academic;
  };
  for (Case c : {Case{2025, 8, 31, 2024}, Case{2025, 9, 1, 2025}, Case{2025, 12, 31, 2025}, Case{2026, 1, 1, 2025}}) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    // The case is captured by value, because the clock function stays installed after this turn of
    // the loop is over.
    shell::set_clock([c] { return local_time(c.year, c.month, c.day); });
    EXPECT_EQ(shell::current_academic_year(), c.academic);
    // The default is worked out at each read, so it follows the clock from case to case. This
    // relies on nothing being stored in between, as a stored year would win.
    EXPECT_EQ(prefs::course_year(), LispData::integer(c.academic));
    EXPECT_EQ(lisp("+course-year+"), std::to_string(c.academic));
  }
  EXPECT_FALSE(fs::exists(store_file()));
}

TEST_F(PreferencesTest, ACorruptOrForeignValueReadsAsTheDefault) {
  // "#." asks a Lisp reader to evaluate the form while reading. Stored text must be treated as
  // data only, so this reads as the default and the form is not run.
  put_raw(store_file(), "CL-USER/Appearance/Theme", "#.(ext:quit 3)");
  put_raw(store_file(), "CL-USER/IDE Interface/LEI Width", "(unclosed");
  put_raw(store_file(), "MODEL/Course/Name", "1.5");
  EXPECT_EQ(prefs::appearance_theme(), LispData::keyword("LIGHT"));
  EXPECT_EQ(prefs::ide_interface_lei_width(), LispData::integer(300));
  EXPECT_EQ(prefs::course_name(), LispData::string("VX1"));
  // The Lisp accessors have to fall back for the same texts as the C++ ones, or the two sides
  // would work with different settings.
  EXPECT_EQ(lisp("+appearance-theme+"), ":LIGHT");
  EXPECT_EQ(lisp("+ide-interface-lei-width+"), "300");

  // A symbol of a package that does not exist reads fine in C++, and as the default in Lisp.
  put_raw(store_file(), "CL-USER/Language Elements Interface/Tab", "NO-SUCH-PACKAGE::TAB");
  // In C++ a symbol is just a name and a package name, so nothing has to exist. Lisp needs the
  // real package, so there the default is used.
  EXPECT_EQ(prefs::language_elements_interface_tab(), LispData::symbol("TAB", "NO-SUCH-PACKAGE"));
  EXPECT_EQ(lisp("+language-elements-interface-tab+"), "INFO-PANE");
  // Printing alone would not show which package the symbol belongs to; eq shows that the default
  // is MODEL's own info-pane.
  EXPECT_EQ(lisp("(eq +language-elements-interface-tab+ (quote model::info-pane))"), "T");

  // A user path of the wrong kind does not move the user directory anywhere odd.
  put_raw(store_file(), "MODEL/System/User Path", "42");
  // The accessor hands back the integer as it stands, without checking its kind. Code that needs a
  // path has to make sure that it got a string.
  EXPECT_EQ(prefs::local_usr_dir(), LispData::integer(42));
}

TEST_F(PreferencesTest, TextsWithTheStoresOwnSpecialCharactersRoundTrip) {
  // Commas, semicolons, equals signs, a leading @ and backslashes have a meaning of their own in a
  // QSettings ini file, so each must come back unchanged. The symbol has a space and small
  // letters, which a Lisp reader would split and turn to upper case without quoting.
  LispData tricky = LispData::list({LispData::string("a, b; c = d"), LispData::string("@at start"),
                                    LispData::string("line\nbreak \"quoted\" \\ back"), LispData::string("žluťoučký"),
                                    LispData::symbol("mixed Case"), LispData::keyword("K")});
  prefs::set_sample_code_text(tricky);
  EXPECT_EQ(prefs::sample_code_text(), tricky);
}

TEST_F(PreferencesTest, AStoreThatCannotBeWrittenIsReported) {
  // A directory under the file's name makes the write fail whatever rights the test runs with,
  // which taking away write permission would not ensure.
  fs::create_directories(store_file());  // a directory where the file should be
  try {
    prefs::set_appearance_theme(LispData::keyword("DARK"));
    ADD_FAILURE() << "the failed write went unnoticed";
  } catch (const shell::PreferenceError& e) {
    EXPECT_NE(std::string(e.what()).find("Could not save the preferences"), std::string::npos) << e.what();
  }
  // Path parts are joined by slashes into one key. An empty part, or one with a slash in it, would
  // make the key ambiguous: {"A/B"} could not be told from {"A", "B"}.
  EXPECT_THROW(shell::preference_write(LispData::t(), {"A", ""}, "x"), shell::PreferenceError);
  EXPECT_THROW(shell::preference_write(LispData::t(), {"A/B"}, "x"), shell::PreferenceError);
}

// The text is split at the last slash: what follows is the name, and the parts before it form the
// path. Without a slash the path is empty. Spaces belong to the parts.
TEST(PathAndName, SplitsIntoPathAndName) {
  using P = std::pair<shell::PreferencePath, std::string>;
  EXPECT_EQ(shell::path_and_name_to_path_plus_name("Path/User"), P({"Path"}, "User"));
  EXPECT_EQ(shell::path_and_name_to_path_plus_name("MODEL/System/User Path"), P({"MODEL", "System"}, "User Path"));
  EXPECT_EQ(shell::path_and_name_to_path_plus_name("Theme"), P({}, "Theme"));
  EXPECT_EQ(shell::path_and_name_to_path_plus_name("CL-USER/Preferences Interface/Style Preferences Set/Sample Code"),
            P({"CL-USER", "Preferences Interface", "Style Preferences Set"}, "Sample Code"));
}

// Prepares an old product's file with old keys, one key without a new name and one that already
// has the new form, then starts twice. The first start copies and moves, and the second must
// change nothing.
TEST_F(PreferencesTest, TheOldProductIsCopiedAndOldKeysMigrateOnce) {
  put_raw(old_store_file(), "Path/User", "\"/home/student/Desktop/VX Varnix/\"");
  put_raw(old_store_file(), "Appearance/Theme", ":DARK");
  put_raw(old_store_file(), "Course/Current Lecture", "7");
  put_raw(old_store_file(), "Some/Other", "(KEPT AS IT IS)");
  put_raw(old_store_file(), "CL-USER/Listener/Print Color", ":GREEN");
  // The old file holds :GREEN under this same key. Copying must not overwrite what the new store
  // already has, so PURPLE is expected afterwards.
  prefs::set_listener_print_color(LispData::keyword("PURPLE"));  // newer than the old product's
  // A pair whose old key holds nothing leaves the new key as it is.
  prefs::set_editor_line_numbers_color(LispData::keyword("GREEN"));

  // Copying comes before moving: the old keys first have to reach the new store, where they are
  // then renamed.
  shell::init_preferences();
  EXPECT_EQ(prefs::local_usr_dir(), LispData::string("/home/student/Desktop/VX Varnix/"));
  // Either spelling of the key is accepted here, with the space as it is or written as %20.
  EXPECT_EQ(raw(store_file(), "MODEL/System/User%20Path").isValid() ||
                raw(store_file(), "MODEL/System/User Path").isValid(),
            true);
  EXPECT_EQ(prefs::appearance_theme(), LispData::keyword("DARK"));
  EXPECT_EQ(prefs::current_lecture(), LispData::integer(7));
  EXPECT_EQ(prefs::editor_line_numbers_color(), LispData::keyword("GREEN"));
  EXPECT_EQ(prefs::listener_print_color(), LispData::keyword("PURPLE"));
  EXPECT_FALSE(raw(store_file(), "Path/User").isValid()) << "the old key moved";
  EXPECT_FALSE(raw(store_file(), "Appearance/Theme").isValid());
  // A key that the migration table does not mention is copied under its own name and stays there.
  EXPECT_EQ(raw(store_file(), "Some/Other").toString(), "(KEPT AS IT IS)");
  // The copying and the moving each leave a mark of their own in the store, and these marks hold
  // the next start back from repeating them.
  EXPECT_EQ(raw(store_file(), "copied-old-preferences").toString(), "T");
  EXPECT_EQ(prefs::defpref_old_paths_migrated_p(), LispData::t());
  EXPECT_EQ(raw(old_store_file(), "Path/User").toString(), "\"/home/student/Desktop/VX Varnix/\"")
      << "the old product is left alone";
  EXPECT_TRUE(shell::defpref_old_paths_migrated_p());

  // The next start moves and copies nothing again.
  put_raw(store_file(), "Appearance/Theme", ":LIGHT");
  put_raw(old_store_file(), "Listener/Error Color", ":PINK");
  shell::init_preferences();
  EXPECT_EQ(prefs::appearance_theme(), LispData::keyword("DARK"));
  EXPECT_EQ(raw(store_file(), "Appearance/Theme").toString(), ":LIGHT");
  EXPECT_FALSE(raw(store_file(), "Listener/Error Color").isValid());
}

// Each pair names an old key and the new one it moves to. A missing or changed pair would leave a
// user's stored setting behind under a key that is no longer read.
TEST_F(PreferencesTest, TheMigrationTableIsComplete) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"IDE Interface/LEI Width", "CL-USER/IDE Interface/LEI Width"},
      {"IDE Interface/File Tree Width", "CL-USER/IDE Interface/File Tree Width"},
      {"IDE Interface/LEI Visible", "CL-USER/IDE Interface/LEI Visible"},
      {"IDE Interface/File Tree Visible", "CL-USER/IDE Interface/File Tree Visible"},
      {"IDE Interface/Toolbar States", "CL-USER/IDE Interface/Toolbar States"},
      {"Editor/Sample Code", "CL-USER/Preferences Interface/Style Preferences Set/Sample Code"},
      {"Language Elements Interface/Tab", "CL-USER/Language Elements Interface/Tab"},
      {"Language Elements Interface/Browser/Sorting", "CL-USER/Language Elements Interface/Browser/Sorting"},
      {"Language Elements Interface/Browser/Filter", "CL-USER/Language Elements Interface/Browser/Filter"},
      {"Listener/Print Color", "CL-USER/Listener/Print Color"},
      {"Listener/Warning Color", "CL-USER/Listener/Warning Color"},
      {"Listener/Error Color", "CL-USER/Listener/Error Color"},
      {"Editor/Line Numbers Color", "CL-USER/Editor/Line Numbers Color"},
      {"Editor/Foreground Color Dark Theme", "CL-USER/Editor/Foreground Color Dark Theme"},
      {"Editor/Background Color Dark Theme", "CL-USER/Editor/Background Color Dark Theme"},
      {"Editor/Foreground Color Light Theme", "CL-USER/Editor/Foreground Color Light Theme"},
      {"Editor/Background Color Light Theme", "CL-USER/Editor/Background Color Light Theme"},
      {"Appearance/Theme", "CL-USER/Appearance/Theme"},
      {"Editor/Font Description", "CL-USER/Editor/Font Description"},
      {"Precompiler/Optimize", "MODEL/Precompiler/Optimize"},
      {"Path/User", "MODEL/System/User Path"},
      {"Course/Current Lecture", "MODEL/Course/Current Lecture"},
      {"Course/Year", "MODEL/Course/Year"},
      {"Course/Name", "MODEL/Course/Name"},
      {"Course/Freezed", "MODEL/Course/Freezed"},
  };
  auto pairs = shell::defpref_old_paths();
  // The list may be longer, because a defpref with an old path adds its own pair, as the last test
  // here does. The assertion also keeps the range below from running past the end.
  ASSERT_GE(pairs.size(), expected.size());
  EXPECT_EQ(std::vector(pairs.begin(), pairs.begin() + expected.size()), expected);
}

// Writes on one side and reads on the other, in both directions, to show that neither side keeps a
// value of its own.
TEST_F(PreferencesTest, LispAccessorsShareTheStoreWithCpp) {
  prefs::set_appearance_theme(LispData::keyword("DARK"));
  EXPECT_EQ(lisp("+appearance-theme+"), ":DARK");
  lisp("(setf +course-name+ \"VX2\")");
  EXPECT_EQ(prefs::course_name(), LispData::string("VX2"));
  lisp("(setf +language-elements-browser-sorting+ (list \"Kind\" t))");
  EXPECT_EQ(prefs::language_elements_browser_sorting(), read_lisp_data("(\"Kind\" T)"));
  EXPECT_EQ(lisp("+ide-interface-toolbar-states+"),
            "(:ITEMS (EVALUATE EVALUATE-ALL LOAD-FILES :SPACE TRACE UNTRACE FIND-SOURCE :SPACE HISTORY-FORTH "
            "HISTORY-BACK :SPACE TOGGLE-FILE-TREE TOGGLE-LEI))");
  // The default "x" is passed but not used, because "VX2" is already stored under this key.
  EXPECT_EQ(lisp("(user-preference-with-default '(\"MODEL\" \"Course\") \"Name\" :default \"x\")"), "\"VX2\"");
  // The Lisp function returns the path and the name as two values, which multiple-value-list
  // gathers so that both can be printed.
  EXPECT_EQ(lisp("(multiple-value-list (path-and-name->path+name \"Path/User\"))"), "((\"Path\") \"User\")");
  EXPECT_EQ(lisp("(multiple-value-list (path-and-name->path+name \"Theme\"))"), "(NIL \"Theme\")");

  // A value that cannot be kept as data is refused, and the stored one stays.
  embedded::CallResult r = embedded::eval_text("(setf +course-name+ #'car)", "MODEL");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(prefs::course_name(), LispData::string("VX2"));
}

TEST_F(PreferencesTest, LispDefprefEvaluatesItsDefaultAtEachReadAndNotesItsOldPath) {
  // The counter goes up whenever the default form is evaluated, which makes those evaluations
  // visible.
  lisp("(defvar *test-default-reads* 0)");
  lisp("(defpref +test-counter+ \"MODEL/Test/Counter\" :default-value (incf *test-default-reads*) "
       ":old-path \"Test/Counter\")");
  // Two reads give 1 and then 2, so the form runs again at each read and its result is not stored.
  EXPECT_EQ(lisp("(list +test-counter+ +test-counter+)"), "(1 2)");
  lisp("(setf +test-counter+ 40)");
  // Once 40 is stored, a read returns it in place of the default.
  EXPECT_EQ(lisp("+test-counter+"), "40");
  EXPECT_EQ(shell::user_preference_with_default({"MODEL", "Test"}, "Counter"), LispData::integer(40));
  auto pairs = shell::defpref_old_paths();
  // The new pair is looked for at the end of the list, and only while the old paths do not yet
  // count as migrated.
  if (!shell::defpref_old_paths_migrated_p()) {
    EXPECT_EQ(pairs.back(), std::make_pair(std::string("Test/Counter"), std::string("MODEL/Test/Counter")));
  }
}

}  // namespace
