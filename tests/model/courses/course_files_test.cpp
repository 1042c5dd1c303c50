// Course files: the metadata line, reading and saving source files, lecture documents, the course
// property list and its cache, selecting and ordering the course's files, read-only rules.
#include <string>
#include <vector>

#include "model/courses/course_fixture.h"
#include "shell/error_log.h"

using namespace courses_test;
namespace fs = std::filesystem;

namespace {

// Evaluates Lisp forms against real course files and compares the results, mostly as printed text.
// The C++ side writes property lists and sources into the fixture's folders, the Lisp side reads,
// selects or saves them, and values needed by several forms are kept in cl-user variables. Tests
// that use the full sample course must call make_fixture_course first, since it creates the files
// and sets the *course* variable that names() reads. The string built here ends with a line break
// because reading removes the whole metadata line from the text.
std::string line_for(const std::string& plist) { return "#| varnix-plist: " + plist + " |#\n"; }

}  // namespace

class CourseFiles : public CourseTest {
 protected:
  // Course VX1 of 2025, frozen at lecture 3 of 4 released, with documents, sources and student files.
  void make_fixture_course() {
    write_plist(2025, "VX1", "(:START-TIME 0 :LAST-LECTURE 4 :LECTURE-NAMES ((1 . \"Intro\") (3 . \"Lists\")))");
    fs::path dir = course_dir(2025, "VX1");
    for (const char* pdf : {"01_lecture.pdf", "03_lecture.pdf", "03_notes.pdf", "04_lecture.pdf", "intro.pdf"})
      write_file(dir / "lectures" / pdf, "%PDF-1.4\n");
    auto src = [&](const std::string& name, const std::string& plist) {
      write_file(dir / "src" / name, line_for(plist) + "(defun f () 1)\n");
    };
    src("01_src.lisp", "(:YEAR 2025 :COURSE \"VX1\" :LECTURE 1 :LOADP T)");
    // The course is written in lower case here, and these files must still be selected as files of
    // VX1. Their names differ so that the ordering rules have something to sort.
    for (const char* name : {"03_src.lisp", "03_examples.lisp", "tests.lisp", "zz.lisp", "a.lisp", "B.lisp"})
      src(name, "(:YEAR 2025 :COURSE \"vx1\" :LECTURE 3)");
    src("04_src.lisp", "(:YEAR 2025 :COURSE \"VX1\" :LECTURE 4)");
    src("general.lisp", "(:YEAR 2025 :COURSE \"VX1\")");
    // This file names another course and plain.lisp has no metadata line, so both count as outside
    // the course and appear only when :outside-course is t.
    src("other.lisp", "(:YEAR 2025 :COURSE \"VX2\" :LECTURE 1)");
    write_file(dir / "src" / "plain.lisp", "(print 1)\n");
    write_file(dir / "src" / "notes.txt", "not a course file");
    write_file(student / "VX1" / "student.lisp", line_for("(:YEAR 2025 :COURSE \"VX1\" :LECTURE 3)"));
    write_file(student / "VX1" / "mine.lisp", line_for("(:YEAR 2025 :COURSE \"VX1\" :LECTURE 2)"));
    // The course stands at lecture 3 although its property list releases 4, so files of lecture 4
    // exist on disk but must not be selected.
    lisp("(defparameter cl-user::*course* (make-course :name \"VX1\" :year 2025 :lecture 3 :freezedp t))");
  }
  // The keywords are pasted into the call as Lisp source, so an empty string gives the defaults of
  // course-files and a list has to be quoted by the caller.
  std::string names(const std::string& keywords) {
    return lisp_print("(mapcar #'file-namestring (course-files cl-user::*course* " + keywords + "))");
  }
};

TEST_F(CourseFiles, TheMetadataLineIsWrittenExactlyAndReadBack) {
  // A nil :loadp is left out of the line, but an explicit nil :depends-on is written, so "no
  // dependencies" stays distinct from "not stated". The language goes in as :language-name and out
  // as :LANGUAGE.
  struct Case { const char* make; const char* line; };
  const std::vector<Case> cases = {
      {":year 2024 :course \"VX1\" :lecture 3 :loadp t :depends-on '(\"lists\")",
       "#| varnix-plist: (:YEAR 2024 :COURSE \"VX1\" :LECTURE 3 :LOADP T :DEPENDS-ON (\"lists\")) |#"},
      {":year 2024 :course \"VX1\" :depends-on nil", "#| varnix-plist: (:YEAR 2024 :COURSE \"VX1\" :DEPENDS-ON NIL) |#"},
      {":year 2024 :course \"Kurz Příliš\" :language-name \"Turtle\" :loadp nil",
       "#| varnix-plist: (:YEAR 2024 :COURSE \"Kurz Příliš\" :LANGUAGE \"Turtle\") |#"},
      {"", "#| varnix-plist: NIL |#"},
  };
  fs::path file = root / "f.lisp";
  for (const Case& c : cases) {
    lisp("(course-save-source-file nil " + lisp_quote(file.string()) + " \"(+ 1 2)\" (make-file-metadata " + c.make + "))");
    EXPECT_EQ(read_file(file), std::string(c.line) + "\n(+ 1 2)") << c.make;
    // Reading gives back the same metadata and the text as it was given.
    EXPECT_EQ(lisp_print("(multiple-value-bind (text md) (course-read-source-file nil " + lisp_quote(file.string()) +
                         ") (list text (file-metadata-as-plist md)))"),
              lisp_print("(list \"(+ 1 2)\" (file-metadata-as-plist (make-file-metadata " + std::string(c.make) + ")))"))
        << c.make;
  }
  // The copy prints only the three values that were given, so slots left unset in the original
  // stay unset in the copy.
  EXPECT_EQ(lisp_print("(file-metadata-as-plist (copy-file-metadata (make-file-metadata :year 1 :lecture 2 :loadp t)))"),
            "(:YEAR 1 :LECTURE 2 :LOADP T)");
}

TEST_F(CourseFiles, MetadataLinesReadInAnyOrderAndAsDataOnly) {
  // The keys come back in one fixed order whatever their order in the line, and the unknown :FOO
  // is dropped. Dependencies lose folder and type, so "lists.lisp" and "src/lists" both become
  // "lists", and the duplicate is kept.
  struct Case { std::string line; const char* plist; };
  const std::vector<Case> cases = {
      {"#| varnix-plist: (:YEAR 2024 :COURSE \"vx1\" :LECTURE 2) |#", "(:YEAR 2024 :COURSE \"vx1\" :LECTURE 2)"},
      {"#| varnix-plist: (:DEPENDS-ON NIL :FOO (1 2) :LOADP T :LANGUAGE \"Turtle\" :LECTURE 5 :COURSE \"VX1\" "
       ":YEAR 2025) |#",
       "(:YEAR 2025 :COURSE \"VX1\" :LECTURE 5 :LANGUAGE \"Turtle\" :LOADP T :DEPENDS-ON NIL)"},
      {"#| varnix-plist: (:course \"VX1\" #| note |# :year 2024) trailing |#", "(:YEAR 2024 :COURSE \"VX1\")"},
      {"#| varnix-plist: (:YEAR 2024 :COURSE \"VX1\" :DEPENDS-ON (\"lists.lisp\" \"src/lists\")) |#",
       "(:YEAR 2024 :COURSE \"VX1\" :DEPENDS-ON (\"lists\" \"lists\"))"},
      // Values of the wrong kind count as absent.
      {"#| varnix-plist: (:YEAR \"2024\" :COURSE VX1 :LECTURE 2.5 :DEPENDS-ON 7) |#", "NIL"},
      // Damaged lines and lines that would run code give the default metadata.
      {"#| varnix-plist: (:YEAR 2024 :COURSE) |#", "NIL"},
      {"#| varnix-plist: (:YEAR 2024 |#", "NIL"},
      {"#| varnix-plist: (:YEAR #.(cl-user::boom)) |#", "NIL"},
      {"#| varnix-plist: #.(cl-user::boom) |#", "NIL"},
      {"#| varnix-plist: (:YEAR 2024 :COURSE #S(FILE-STRUCT :LOADP T)) |#", "NIL"},
      {"#| varnix-plist: (:YEAR 2024 :COURSE #'cl-user::boom) |#", "NIL"},
      {"#| varnix-plist: (:YEAR 2024 :X " + std::string(300, '(') + std::string(300, ')') + ") |#", "NIL"},
      {"#| varnix-plist: (:YEAR 2024 :X " + std::string(200000, '7') + ") |#", "NIL"},
  };
  // If the reader ran this function it would show twice: the flag would be set, and the returned
  // list would put :YEAR 1 in the result.
  lisp("(defun cl-user::boom () (setf cl-user::*boomed* t) '(:year 1))");
  lisp("(defparameter cl-user::*boomed* nil)");
  for (const Case& c : cases) {
    // The failure message is cut to 120 characters because one of the lines holds 200,000 digits.
    EXPECT_EQ(lisp_print("(file-metadata-as-plist (course-parse-file-metadata nil " + lisp_quote(c.line) + "))"), c.plist)
        << c.line.substr(0, 120);
  }
  EXPECT_EQ(lisp_print("cl-user::*boomed*"), "NIL");
  // The marker is compared exactly, at the first character.
  EXPECT_EQ(lisp_print("(list (file-plist-line-p \"#| varnix-plist: (:YEAR 1) |#\")"
                       " (file-plist-line-p \"#| VARNIX-PLIST: (:YEAR 1) |#\")"
                       " (file-plist-line-p \" #| varnix-plist: (:YEAR 1) |#\") (file-plist-line-p \"\"))"),
            "(T NIL NIL NIL)");
  // A property list needs an even number of elements, symbols as keys and a proper end: the plain
  // symbol b passes, while a lone :a, a number as key and a dotted tail fail.
  EXPECT_EQ(lisp_print("(list (utils:plistp nil) (utils:plistp '(:a 1 b 2)) (utils:plistp '(:a)) "
                       "(utils:plistp '(1 2)) (utils:plistp '(:a 1 . :b)))"),
            "(T T NIL NIL NIL)");
}

TEST_F(CourseFiles, DependencyNamesAreRenamedWithTheCourseRenameList) {
  // Each pair replaces the first match inside a name, one pair after the other. "src/a_x_old.lisp"
  // first loses folder and type, then becomes "a_x_new" by the first pair and "a_y_new" by the
  // second, while "old_old" becomes "new_old" because only its first part is replaced.
  lisp("(defparameter cl-user::*renaming* (make-course :year 2025 :rename-files '((\"old\" . \"new\") (\"_x\" . \"_y\"))))");
  EXPECT_EQ(lisp_print("(fm-depends-on (course-parse-file-metadata cl-user::*renaming* "
                       "\"#| varnix-plist: (:DEPENDS-ON (\\\"old_examples\\\" \\\"old_old\\\" \\\"src/a_x_old.lisp\\\" \\\"keep\\\")) |#\"))"),
            "(\"new_examples\" \"new_old\" \"a_y_new\" \"keep\")");
  // The second value tells whether a rename took place; the name comes back without its type in
  // either case.
  EXPECT_EQ(lisp_print("(multiple-value-list (renamed-path-name \"old.lisp\" '((\"old\" . \"new\"))))"), "(\"new\" T)");
  EXPECT_EQ(lisp_print("(multiple-value-list (renamed-path-name #p\"/a/b/keep.lisp\" '((\"old\" . \"new\"))))"),
            "(\"keep\" NIL)");
  // A path that ends in a slash has no file name, so the matching pair has nothing to change and
  // an empty pathname is returned.
  EXPECT_EQ(lisp_print("(multiple-value-list (renamed-path-name \"src/\" '((\"src\" . \"new\"))))"), "(#P\"\" NIL)");
}

TEST_F(CourseFiles, ReadingKeepsTheTextAndSavingKeepsOrReplacesTheLine) {
  // The text field is what reading returns, and saved is what the file holds after that text and
  // its metadata are written back. A damaged line is removed from the text and replaced by a NIL
  // line, whereas a line with the marker in capitals is ordinary text and stays below the new NIL
  // line.
  struct Case { const char* name; std::string content; std::string text; std::string saved; };
  const std::string good = line_for("(:YEAR 2025 :COURSE \"VX1\" :LECTURE 2 :LOADP T)");
  const std::vector<Case> cases = {
      {"with-line", good + "(defun f () 1)\n", "(defun f () 1)\n", good + "(defun f () 1)\n"},
      {"without-line", "(print 1)\n(print 2)", "(print 1)\n(print 2)", line_for("NIL") + "(print 1)\n(print 2)"},
      {"one-line", "(print 1)", "(print 1)", line_for("NIL") + "(print 1)"},
      {"damaged", line_for("(:YEAR 2024") + "body\n", "body\n", line_for("NIL") + "body\n"},
      {"other-case", "#| VARNIX-PLIST: (:YEAR 2024) |#\nbody", "#| VARNIX-PLIST: (:YEAR 2024) |#\nbody",
       line_for("NIL") + "#| VARNIX-PLIST: (:YEAR 2024) |#\nbody"},
      {"czech", good + "(print \"Příliš žluťoučký kůň\")\n", "(print \"Příliš žluťoučký kůň\")\n",
       good + "(print \"Příliš žluťoučký kůň\")\n"},
  };
  for (const Case& c : cases) {
    // The files get a folder of their own, so the entry count after the loop can be compared with
    // the number of cases.
    fs::path file = root / "files" / (std::string(c.name) + ".lisp");
    write_file(file, c.content);
    const std::string path = lisp_quote(file.string());
    EXPECT_EQ(lisp("(course-read-source-file nil " + path + ")").to_utf8(), c.text) << c.name;
    // Text and metadata go back to the path they were read from, which makes this a round trip
    // over an existing file.
    lisp("(multiple-value-bind (text md) (course-read-source-file nil " + path + ") (course-save-source-file nil " + path +
         " text md))");
    EXPECT_EQ(read_file(file), c.saved) << c.name;
  }
  // The save left no temporary file behind.
  int entries = 0;
  for (auto& e : fs::directory_iterator(root / "files")) { (void)e; ++entries; }
  EXPECT_EQ(entries, static_cast<int>(cases.size()));
  // An empty file has no text; the metadata-only read gives no text; streams read the same way.
  write_file(root / "empty.lisp", "");
  // The text of an empty file is NIL and not an empty string, which callers must be ready for.
  EXPECT_EQ(lisp_print("(multiple-value-bind (text md) (course-read-source-file nil " + lisp_quote((root / "empty.lisp").string()) +
                       ") (list text (file-metadata-as-plist md)))"),
            "(NIL NIL)");
  EXPECT_EQ(lisp_print("(course-read-source-file nil " + lisp_quote((root / "files" / "with-line.lisp").string()) + " t)"),
            "NIL");
  // The metadata line is consumed together with its line break, so only "rest" remains as the
  // text.
  EXPECT_EQ(lisp_print("(with-input-from-string (s \"#| varnix-plist: (:LECTURE 4) |#\nrest\") "
                       "(multiple-value-bind (text md) (course-read-source-file nil s) (list text (fm-lecture md))))"),
            "(\"rest\" 4)");
  // A file that cannot be written or read is a file error whose report gives the cause in words.
  const std::string no_dir = (root / "no" / "dir" / "x.lisp").string();
  const std::string missing = (root / "missing.lisp").string();
  const std::vector<std::pair<std::string, std::string>> failures = {
      {"(course-save-source-file nil " + lisp_quote(no_dir) + " \"\" (make-file-metadata))", "Cannot write " + no_dir},
      {"(course-read-source-file nil " + lisp_quote(missing) + ")", "Cannot read " + missing}};
  for (const auto& [form, message] : failures) {
    SCOPED_TRACE(form);
    // The form is followed by nil inside progn, so a call that wrongly succeeds gives NIL and not
    // a message, and the comparison fails.
    EXPECT_EQ(lisp("(handler-case (progn " + form + " nil) (file-error (e) (princ-to-string e)))").to_utf8(),
              message + ": No such file or directory.");
  }
}

TEST_F(CourseFiles, LectureDocumentsTakeTheirLectureFromTheName) {
  // The folder /nowhere need not exist: for these documents the year and the course come from the
  // course object, and the file itself is not read.
  lisp("(defparameter cl-user::*course* (make-course :name \"VX1\" :year 2025))");
  struct Case { const char* name; const char* lecture; };
  // Only digits at the start of the name count: "07" gives 7 and "12 Macros" gives 12, but "x12"
  // gives no lecture. The type is matched in capitals too.
  const std::vector<Case> cases = {
      {"07_lecture.pdf", "7"}, {"intro.pdf", "NIL"}, {"03_lecture.PDF", "3"}, {"12 Macros.pdf", "12"}, {"x12.pdf", "NIL"}};
  for (const Case& c : cases) {
    EXPECT_EQ(lisp_print("(let ((md (course-read-file-metadata cl-user::*course* #p\"/nowhere/" + std::string(c.name) +
                         "\"))) (list (fm-year md) (fm-course md) (fm-lecture md)))"),
              std::string("(2025 \"VX1\" ") + c.lecture + ")")
        << c.name;
  }
}

TEST_F(CourseFiles, ThePropertyListIsReadOnceAndCachedWithoutRegardToCase) {
  // The file holds both kinds of Lisp comment, which must disappear from the list that was read.
  write_plist(2025, "VX1", "; the course\n(:START-TIME 0 #| released |# :LAST-LECTURE 2 :LAST-LECTURE-NOTE \"x\")");
  lisp("(defparameter cl-user::*p* (get-course-plist (make-course :name \"VX1\" :year 2025)))");
  EXPECT_EQ(lisp_print("cl-user::*p*"), "(:START-TIME 0 :LAST-LECTURE 2 :LAST-LECTURE-NOTE \"x\")");
  // The file changes after the first read. The eq test below then shows that the second request
  // got the very same list and not a fresh one with lecture 9.
  write_plist(2025, "VX1", "(:LAST-LECTURE 9)");
  EXPECT_EQ(lisp_print("(eq cl-user::*p* (get-course-plist (make-course :name \"vx1\" :year 2025)))"), "T");
  // A course without plist.lisp has an empty list, cached too.
  EXPECT_EQ(lisp_print("(get-course-plist (make-course :name \"NONE\" :year 2025))"), "NIL");
  // The cached value is NIL, so the first value of gethash could not tell it from a missing entry;
  // the second value can. The key is the year with the name in lower case.
  EXPECT_EQ(lisp_print("(nth-value 1 (gethash '(2025 \"none\") *course-plists*))"), "T");
}

TEST_F(CourseFiles, DamagedPropertyListsAreDefaulted) {
  struct Case { const char* name; const char* text; const char* plist; };
  // The first four texts are refused as a whole, but BADVALUES is a proper list, so only its
  // unsuitable values are dropped and :START-TIME 0 remains.
  std::vector<Case> cases = {
      {"INCOMPLETE", "(:START-TIME 0 :LAST-LECTURE", "NIL"},
      {"EVAL", "#.(cl-user::boom)", "NIL"},
      {"NOTPLIST", "(1 2 3)", "NIL"},
      {"EMPTY", "", "NIL"},
      {"BADVALUES", "(:START-TIME 0 :LAST-LECTURE \"five\" :LECTURE-NAMES 5 :NEXT-COURSE \"../x\" :FILE-SORT-ORDER (1))",
       "(:START-TIME 0)"},
  };
  // A number of 900,000 digits would take half a minute to read: refused like any damage.
  const std::string huge = "(:START-TIME " + std::string(900000, '7') + " :LAST-LECTURE 1)";
  cases.push_back({"HUGENUMBER", huge.c_str(), "NIL"});
  lisp("(defun cl-user::boom () (setf cl-user::*boomed* t) '(:last-lecture 1))");
  lisp("(defparameter cl-user::*boomed* nil)");
  for (const Case& c : cases) {
    write_plist(2025, c.name, c.text);
    // The course is not frozen, so its lecture follows the property list, and without a usable
    // :LAST-LECTURE it is 0.
    EXPECT_EQ(lisp_print(std::string("(let ((c (make-course :name \"") + c.name +
                         "\" :year 2025 :freezedp nil))) (list (course-plist c) (course-lecture c)))"),
              std::string("(") + c.plist + " 0)")
        << c.name;
  }
  EXPECT_EQ(lisp_print("cl-user::*boomed*"), "NIL");
  // The unreadable ones are reported in the error log.
  std::string text;
  // The text of all log files is joined, so the check does not depend on which file the report
  // went to. The two messages differ: one list cannot be read to its end, the other is readable
  // but has numbers as keys.
  for (const auto& file : utils::log_files()) text += read_file(file);
  EXPECT_NE(text.find("INCOMPLETE/plist.lisp does not hold a readable property list"), std::string::npos) << text;
  EXPECT_NE(text.find("NOTPLIST/plist.lisp does not hold a property list"), std::string::npos) << text;
}

TEST_F(CourseFiles, TheLectureSelectorChoosesAmongTheCourseFiles) {
  make_fixture_course();
  // Within a lecture the documents come first, then the source, the examples, the tests and the
  // student's file, then the rest by name. Capital B sorts before small a because the names are
  // compared by character code.
  const std::string lecture3 =
      "\"03_lecture.pdf\" \"03_notes.pdf\" \"03_src.lisp\" \"03_examples.lisp\" \"tests.lisp\" \"student.lisp\" "
      "\"B.lisp\" \"a.lisp\" \"zz.lisp\"";
  const std::string numbered = "\"01_lecture.pdf\" \"01_src.lisp\" \"mine.lisp\" " + lecture3;
  struct Case { const char* keywords; std::string names; };
  // Lecture 4 gives NIL although its files exist, since the course is frozen at 3. Only t adds
  // files from outside the course; :yes adds nothing. With :to-file the list ends before the named
  // file, or after it when :included is t, and the file is found by name without regard to case or
  // folder.
  const std::vector<Case> cases = {
      {"", "(" + numbered + ")"},
      {":lecture :numbered", "(" + numbered + ")"},
      {":lecture t", "(\"intro.pdf\" \"general.lisp\" " + numbered + ")"},
      {":lecture :no", "(\"intro.pdf\" \"general.lisp\")"},
      {":lecture :current", "(" + lecture3 + ")"},
      {":lecture 2", "(\"mine.lisp\")"},
      {":lecture 4", "NIL"},
      {":lecture 5", "NIL"},
      {":lecture nil", "NIL"},
      {":lecture :no :outside-course t", "(\"intro.pdf\" \"general.lisp\" \"other.lisp\" \"plain.lisp\")"},
      {":lecture :no :outside-course :yes", "(\"intro.pdf\" \"general.lisp\")"},
      {":type :pdf", "(\"01_lecture.pdf\" \"03_lecture.pdf\" \"03_notes.pdf\")"},
      {":types '(:lisp) :lecture 1", "(\"01_src.lisp\")"},
      {":lecture :current :to-file \"TESTS.LISP\"",
       "(\"03_lecture.pdf\" \"03_notes.pdf\" \"03_src.lisp\" \"03_examples.lisp\")"},
      {":lecture :current :to-file #p\"/elsewhere/tests.lisp\" :included t",
       "(\"03_lecture.pdf\" \"03_notes.pdf\" \"03_src.lisp\" \"03_examples.lisp\" \"tests.lisp\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.keywords), c.names) << c.keywords;
  // The metadata comes in the same order as the paths.
  EXPECT_EQ(lisp_print("(mapcar #'fm-lecture (nth-value 1 (course-files cl-user::*course* :type :lisp)))"),
            "(1 2 3 3 3 3 3 3 3)");
  // An unknown selector must raise an error rather than select nothing, as an empty list is also a
  // valid answer.
  EXPECT_NE(lisp_error("(course-files cl-user::*course* :lecture :bogus)")
                .find("Invalid parameter :lecture in call to course-file. "),
            std::string::npos);
  EXPECT_NE(lisp_error("(course-files cl-user::*course* :to-file \"nope.lisp\")").find("File \"nope.lisp\" not found in course. "),
            std::string::npos);
  // The default files are the current lecture's source and student files; the last opens first.
  EXPECT_EQ(lisp_print("(mapcar #'file-namestring (course-default-files cl-user::*course*))"),
            "(\"03_src.lisp\" \"03_examples.lisp\" \"tests.lisp\" \"student.lisp\" \"B.lisp\" \"a.lisp\" \"zz.lisp\")");
}

TEST_F(CourseFiles, TheSortOrderOfThePropertyListRanksFiles) {
  // The position of the first matching pattern is the rank, so zz.lisp comes before the others
  // although it is last by name. The second pattern is in capitals and must still match the other
  // two files, which the name then orders.
  write_plist(2025, "SORTED", "(:START-TIME 0 :LAST-LECTURE 1 :FILE-SORT-ORDER (\"z*.lisp\" \"*.LISP\"))");
  for (const char* name : {"a.lisp", "zz.lisp", "m.txt.lisp"})
    write_file(course_dir(2025, "SORTED") / "src" / name, line_for("(:YEAR 2025 :COURSE \"SORTED\" :LECTURE 1)"));
  EXPECT_EQ(lisp_print("(mapcar #'file-namestring (course-files (make-course :name \"SORTED\" :year 2025)))"),
            "(\"zz.lisp\" \"a.lisp\" \"m.txt.lisp\")");
  // Outside the course only the names order; a file of the course always comes first.
  EXPECT_EQ(lisp_print("(let ((md (make-file-metadata :year 2025 :course \"C\" :lecture 9)) (none (make-file-metadata)))"
                       " (mapcar (lambda (p) (file-namestring (car p)))"
                       "  (sort (list (cons #p\"b.lisp\" none) (cons #p\"x_lecture.pdf\" none) (cons #p\"z.lisp\" md))"
                       "        (course-comparator \"c\" 2025 *default-file-sort-order*))))"),
            "(\"z.lisp\" \"x_lecture.pdf\" \"b.lisp\")");
}

TEST_F(CourseFiles, SortOrderPatternsMatchWithAnyNumberOfStars) {
  // A pattern has to cover the whole name, so "*.lisp" refuses "a.lisp.txt", and a star may stand
  // for nothing, as in "a*b*c" on "abc". The long rows of a would keep a matcher that tries each
  // way of dividing the name among the stars busy for a very long time.
  struct Case { const char* pattern; const char* name; bool match; };
  const std::vector<Case> cases = {
      {"*.lisp", "a.lisp", true},        {"*.LISP", "a.lisp", true},      {"*.lisp", "a.lisp.txt", false},
      {"z*.lisp", "zz.lisp", true},      {"z*.lisp", "az.lisp", false},   {"*", "", true},
      {"", "", true},                    {"", "a", false},                {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},        {"a*b*c", "aXbYcZ", false},      {"**", "anything", true},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"********x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.lisp", false},
      {"************x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaax", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lisp_print(std::string("(model::%wildcard-match-p \"") + c.pattern + "\" \"" + c.name + "\")"),
              c.match ? "T" : "NIL")
        << c.pattern << " " << c.name;
  // Through a course: many stars in the property list rank files as fast as one.
  write_plist(2025, "STARS", "(:START-TIME 0 :LAST-LECTURE 1 :FILE-SORT-ORDER (\"**********x\" \"*.lisp\"))");
  for (const char* name : {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.lisp", "b_x.lisp"})
    write_file(course_dir(2025, "STARS") / "src" / name, line_for("(:YEAR 2025 :COURSE \"STARS\" :LECTURE 1)"));
  // Both names end in .lisp and so miss the pattern that ends in x. They share the rank of the
  // second pattern, and the name decides.
  EXPECT_EQ(lisp_print("(mapcar #'file-namestring (course-files (make-course :name \"STARS\" :year 2025)))"),
            "(\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.lisp\" \"b_x.lisp\")");
}

TEST_F(CourseFiles, ProbingOverridingReadOnlyAndNewFiles) {
  make_fixture_course();
  // A name without a type finds the .lisp file, and the next check shows that the student's folder
  // is searched as well as the course's.
  EXPECT_EQ(lisp_print("(file-namestring (course-probe-file cl-user::*course* \"03_src\"))"), "\"03_src.lisp\"");
  EXPECT_EQ(lisp("(namestring (course-probe-file cl-user::*course* \"mine.lisp\"))").to_utf8(),
            (student / "VX1" / "mine.lisp").string());
  EXPECT_EQ(lisp_print("(course-probe-file cl-user::*course* \"nope\")"), "NIL");
  // A name that climbs out of the folders with ".." finds nothing.
  EXPECT_EQ(lisp_print("(course-probe-file cl-user::*course* \"../../VX1/plist\")"), "NIL");

  // The pairs are the eleven sources of the course followed by the student's two files. MINE.LISP
  // matches mine.lisp despite its case and folder, so the twelfth value is 1 where the file itself
  // says 2, and no pair is added.
  EXPECT_EQ(lisp_print("(mapcar (lambda (p) (fm-lecture (cdr p)))"
                       " (pairs-with-metadata-override (course-all-files-and-metadata cl-user::*course* '(:lisp))"
                       "  #p\"/x/MINE.LISP\" (make-file-metadata :year 2025 :course \"VX1\" :lecture 1)))"),
            "(1 3 3 4 3 3 NIL 1 NIL 3 3 1 3)");
  struct Case { fs::path file; const char* read_only; };
  // This file differs from the student's usual ones in its year, 2024, which is enough to make it
  // foreign to the 2025 course.
  write_file(student / "VX1" / "alien.lisp", line_for("(:YEAR 2024 :COURSE \"VX1\" :LECTURE 1)"));
  write_file(student / "VX1" / "bare.lisp", "(print 1)");
  // The folder decides first: a file in the course's own folder is :SYSTEM even though its
  // metadata fits. A student file is writable only if its metadata names this course and year, so
  // a missing line gives :COURSE just as a wrong year does.
  const std::vector<Case> cases = {
      {course_dir(2025, "VX1") / "src" / "03_src.lisp", ":SYSTEM"},
      {student / "VX1" / "mine.lisp", "NIL"},
      {student / "VX1" / "alien.lisp", ":COURSE"},
      {student / "VX1" / "bare.lisp", ":COURSE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lisp_print("(course-file-read-only-p cl-user::*course* " + lisp_quote(c.file.string()) + ")"), c.read_only)
        << c.file;
  // Metadata passed in is used in place of what the file says: bare.lisp has no line and was
  // :COURSE above, but is writable here.
  EXPECT_EQ(lisp_print("(course-file-read-only-p cl-user::*course* " + lisp_quote((student / "VX1" / "bare.lisp").string()) +
                       " (make-file-metadata :year 2025 :course \"VX1\"))"),
            "NIL");
  // Using a file takes it off the list of new files and leaves the others; the paths need not
  // exist for this.
  lisp("(setf (course-new-files cl-user::*course*) (list #p\"/a/x.lisp\" #p\"/a/y.pdf\"))");
  lisp("(course-use-file cl-user::*course* #p\"/a/x.lisp\")");
  EXPECT_EQ(lisp_print("(course-new-files cl-user::*course*)"), "(#P\"/a/y.pdf\")");
}
