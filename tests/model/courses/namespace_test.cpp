// The course package and the course's languages, through the real engine, with a minimal course.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/language/lisp_cases.h"

using lisp_cases::literal;
using lisp_cases::run;

namespace {

// Gives each test a course named VX1 in *course*, with its packages made and the course set as the
// current one. Tests change this course freely, so what a test needs beyond that it has to set up
// itself.
class CourseNamespace : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs on a course
    // that was only half made.
    ASSERT_EQ(run(lisp_cases::kTestCourse), "T");
    // DEFPARAMETER assigns a new course even if *course* already has a value; DEFVAR would keep
    // the old one. The course is also made current because forms such as with-language and
    // with-current-course-package, used below, are not given a course. The final t keeps the
    // printed result independent of the course object.
    ASSERT_EQ(run("(progn (defparameter *course* (make-test-course \"VX1\"))"
                  "  (model::make-course-packages *course*)"
                  "  (setf model::*current-course* *course*) t)"),
              "T");
  }
};

// Definitions of every kind a course makes, on the course's own symbols.
const char* kCourseDefinitions = R"((progn
  (defun vx1::f (x) (+ x 1))
  (defgeneric vx1::area (shape))
  (defclass vx1::shape () ((r :initarg :r)))
  (defclass vx1::circle (vx1::shape) ())
  (defmethod vx1::area ((s vx1::circle)) 3)
  (defmethod vx1::area ((n integer)) n)
  (defmethod print-object ((s vx1::shape) stream) (write-string "#<shape>" stream))
  (defmethod initialize-instance :after ((s vx1::circle) &key) nil)
  (defun (setf vx1::radius) (v s) (setf (slot-value s 'r) v))
  (defmacro vx1::m (x) x)
  (define-symbol-macro vx1::sm 42)
  (defstruct vx1::point vx1::x)
  (deftype vx1::small () '(integer 0 9))
  (defsetf vx1::front vx1::set-front)
  (defvar vx1::*counter* 0 "A counter.")
  (setf (get 'vx1::f 'vx1::note) "noted")
  (defparameter *old-system-definitions*
    (list (find-symbol "SMALL" "VX1") (find-symbol "FRONT" "VX1") (find-symbol "POINT" "VX1")))
  (defparameter *old* (list (find-symbol "F" "VX1") (find-class 'vx1::shape) (find-class 'vx1::circle)
                            (find-symbol "AREA" "VX1") (find-symbol "SM" "VX1") (find-symbol "*COUNTER*" "VX1")
                            (find-symbol "M" "VX1") (find-symbol "RADIUS" "VX1")))
  (list (vx1::f 1) (vx1::area (make-instance 'vx1::circle)) (vx1::area 7)
        (prin1-to-string (make-instance 'vx1::circle)))))";

// Works in three steps: make the definitions, prove that they took effect, then make the packages
// of the same course again and look for remains. The old symbols and classes are kept in *old* and
// *old-system-definitions* because after the reload their names no longer lead to them.
TEST_F(CourseNamespace, ReloadTearsDownEverythingTheOldCourseDefined) {
  // Calls the definitions once: f adds 1 to 1, the circle method of area returns 3, the integer
  // method returns its argument 7, and a circle prints through the print-object method it inherits
  // from shape.
  ASSERT_EQ(run(kCourseDefinitions), "(2 3 7 \"#<shape>\")");
  // The type, the setf expander and the structure must be seen to exist first; otherwise the NILs
  // expected after the reload would also appear if they had never been made. The value 1 lies in
  // the range 0 to 9 of the type.
  ASSERT_EQ(run("(destructuring-bind (small front point) *old-system-definitions*"
                "  (list (typep 1 small) (not (null (si:get-sysprop front 'si:setf-method)))"
                "        (not (null (find-class point nil)))))"),
            "(T T T)");
  // The second call for the same course is the reload: it removes what the first package held and
  // makes a new, empty VX1.
  ASSERT_EQ(run("(progn (model::make-course-packages *course*) t)"), "T");
  // Looks through the captured objects, not through names, since a lookup by name in the new
  // package would find nothing even if the old definitions were still in place. INTEGER outlives
  // the course, so its list of direct methods is searched too, also for methods that no longer
  // belong to a generic function but still hang on the class. Pretty printing is off so that the
  // long list stays on one line and matches the expected string.
  EXPECT_EQ(run(R"((destructuring-bind (f shape circle area sm counter m radius) *old*
   (let ((*print-pretty* nil)) (prin1-to-string (list
      ;; functions, macros, setf functions, generic functions
      (fboundp f) (fboundp area) (fboundp m) (fboundp (list 'setf radius))
      ;; classes, and the class hierarchy no longer knows them
      (find-class (intern "SHAPE" "VX1") nil)
      (and (member shape (clos:class-direct-subclasses (find-class 'standard-object))) t)
      ;; methods on built-in generic functions and on built-in classes
      (and (find-if (lambda (m) (intersection (list shape circle) (clos:method-specializers m)))
                    (append (clos:generic-function-methods #'print-object)
                            (clos:generic-function-methods #'initialize-instance)))
           t)
      (and (find-if (lambda (m) (eq (clos:method-generic-function m) (ignore-errors (fdefinition area))))
                    (clos:specializer-direct-methods (find-class 'integer)))
           t)
      (and (find-if (lambda (m) (null (clos:method-generic-function m)))
                    (clos:specializer-direct-methods (find-class 'integer)))
           t)
      ;; symbol properties, values, symbol macros, documentation
      (symbol-plist f) (boundp counter) (nth-value 1 (macroexpand-1 sm))
      (documentation counter 'variable)
      ;; types, setf expanders and structures
      (destructuring-bind (small front point) *old-system-definitions*
        (list (ignore-errors (typep 1 small)) (si:get-sysprop front 'si:setf-method)
              (find-class point nil) (si:get-sysprop point 'si::is-a-structure)))
      ;; the new package is empty apart from what LANGUAGE offers
      (find-symbol "F" "VX1") (symbol-package f)
      (package-use-list (find-package "VX1")))))))"),
            "(NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL (NIL NIL NIL NIL) NIL NIL (#<\"LANGUAGE\" package>))");
  // Instances made before the reload no longer find the course's methods.
  EXPECT_EQ(run("(length (clos:specializer-direct-methods (second *old*)))"), "0");
}

// The same operations on the real course record: its main language and its package.
TEST_F(CourseNamespace, TheCourseRecordHasItsMainLanguageAndPackage) {
  // The main language takes the name of the course, and a language added later is listed after it.
  // The symbol X prints without a package prefix because reading and printing both happen inside
  // with-course-package, with the course's package as the current one.
  EXPECT_EQ(run("(let ((course (model::make-course :name \"VXREAL\" :year 2024 :lecture 1 :freezedp t)))"
                "  (model::make-course-packages course)"
                "  (list (model::language-name (model::course-language course))"
                "        (package-name (model::course-package course))"
                "        (model::with-course-package course (prin1-to-string (model::vx-read-from-string \"(nil t x)\")))"
                "        (progn (model::course-add-language course \"Mini\" #'identity)"
                "               (mapcar #'model::language-name (model::course-languages course)))))"),
            "(\"VXREAL\" \"VXREAL\" \"(NIL T X)\" (\"VXREAL\" \"Mini\"))");
}

// The setters here are ordinary generic functions in the package VX-SETF, which is not the
// course's package and so does not vanish with it. After the reload radius is gone, as its one
// method was on the course's class disc. The function shared also had a method on integer, so it
// stays with that 1 method.
TEST_F(CourseNamespace, SlotWritersGoWithTheirLastClass) {
  ASSERT_EQ(run("(progn"
                "  (defgeneric vx-setf::radius (v s))"
                "  (defclass vx1::disc () ((r :initarg :r)))"
                "  (defmethod vx-setf::radius (v (s vx1::disc)) (setf (slot-value s 'r) v))"
                "  (defgeneric vx-setf::shared (v s))"
                "  (defmethod vx-setf::shared (v (s vx1::disc)) v)"
                "  (defmethod vx-setf::shared (v (s integer)) v)"
                "  (intern \"RADIUS\" \"VX1\") (intern \"SHARED\" \"VX1\")"
                "  (model::make-course-packages *course*)"
                "  (list (fboundp 'vx-setf::radius) (length (clos:generic-function-methods #'vx-setf::shared))))"),
            "(NIL 1)");
}

// A course name that belongs to a package not made for a course is refused with an error, and the
// package keeps its contents. Without this rule, loading a course with an unlucky name would
// delete a package of the system.
TEST_F(CourseNamespace, OnlyPackagesMadeForCoursesAreEverDeleted) {
  // CL-USER is a nickname of COMMON-LISP-USER, and CL below of COMMON-LISP, so the check has to
  // catch nicknames as well as full package names.
  EXPECT_EQ(run("(model::make-course-packages (make-test-course \"CL-USER\"))"),
            "SIGNAL COMMON-LISP:SIMPLE-ERROR: The course name CL-USER is the name of a system namespace. ");
  EXPECT_EQ(run("(model::make-course-packages (make-test-course \"CL\"))"),
            "SIGNAL COMMON-LISP:SIMPLE-ERROR: The course name CL is the name of a system namespace. ");
  // This package is made on the spot with a plain make-package, so no fixed list of reserved names
  // could contain it. What counts is whether the package was made for a course.
  EXPECT_EQ(run("(progn (make-package \"SOMEONE-ELSES\" :use nil)"
                "  (defun someone-elses-f () 1)"
                "  (model::make-course-packages (make-test-course \"SOMEONE-ELSES\")))"),
            "SIGNAL COMMON-LISP:SIMPLE-ERROR: The course name SOMEONE-ELSES is the name of a system namespace. ");
  // Run after the refusals to show that they came before any deletion: both packages still exist,
  // and the function defined next to them is still bound.
  EXPECT_EQ(run("(list (and (find-package \"SOMEONE-ELSES\") t) (and (find-package \"COMMON-LISP-USER\") t)"
                "      (fboundp 'someone-elses-f))"),
            "(T T T)");
  // Deleting directly is guarded too, so the protection does not depend on going through
  // make-course-packages.
  EXPECT_EQ(run("(model::delete-course-package (find-package \"MODEL\"))"),
            "SIGNAL COMMON-LISP:SIMPLE-ERROR: MODEL is not a course package and cannot be deleted. ");
}

// Making the packages of a course also makes those of its dependencies, through the whole chain,
// and every call starts afresh.
TEST_F(CourseNamespace, DependencyCoursesGetPackagesFirstAndTablesStartEmpty) {
  // VXTOP depends on VXMID, and VXMID on VXBASE, yet only VXTOP is passed in. KEEP is interned in
  // VXBASE between the two calls; the NIL shows that the second call replaced that package too and
  // did not reuse it. VXTOP uses LANGUAGE alone, so the symbols of its dependencies are not
  // inherited.
  EXPECT_EQ(run("(let* ((base (make-test-course \"VXBASE\"))"
                "       (mid (make-test-course \"VXMID\" :deps (list base)))"
                "       (top (make-test-course \"VXTOP\" :deps (list mid))))"
                "  (model::make-course-packages top)"
                "  (intern \"KEEP\" \"VXBASE\")"
                "  (model::make-course-packages top)"
                "  (list (mapcar (lambda (n) (and (find-package n) t)) '(\"VXBASE\" \"VXMID\" \"VXTOP\"))"
                "        (find-symbol \"KEEP\" \"VXBASE\")"
                "        (mapcar #'package-name (package-use-list \"VXTOP\"))))"),
            "((T T T) NIL (\"LANGUAGE\"))");
  // A table made with define-course-table goes back to its initial value on a reload:
  // (:from-library :initial) becomes (:INITIAL) again. The translations of built-in classes are
  // emptied as well; the entry pushed here is keyed by a symbol of the VX1 package that the reload
  // replaces.
  EXPECT_EQ(run("(progn (model::define-course-table *hooks-for-test* (list :initial))"
                "  (push :from-library *hooks-for-test*)"
                "  (push (cons (intern \"NUMBER\" \"VX1\") 'number) model::*built-in-classes-translations*)"
                "  (model::make-course-packages *course*)"
                "  (list *hooks-for-test* model::*built-in-classes-translations*))"),
            "((:INITIAL) NIL)");
}

TEST_F(CourseNamespace, CourseCodeSeesOnlyTheLanguageModule) {
  // The 11 is the second value of vx-read-from-string, the position after the last character read;
  // "(nil t car)" is 11 characters long.
  EXPECT_EQ(run("(in-course *course* (lambda () (model::vx-read-from-string \"(nil t car)\")))"),
            "(NIL T CAR) 11");
  // NIL has to be the host's own symbol, or empty lists and false values would not work in course
  // code. CAR is not offered by LANGUAGE, so reading it makes a new symbol in VX1 that has nothing
  // to do with the host's function.
  EXPECT_EQ(run("(in-course *course* (lambda ()"
                "  (let ((x (model::vx-read-from-string \"(nil t car)\")))"
                "    (list (eq (first x) 'cl:nil) (eq (third x) 'cl:car) (symbol-package (third x))))))"),
            "(T NIL #<\"VX1\" package>)");
  // The symbols of a course include the inherited ones such as NIL, leave out the host's CAR, and
  // hold no symbol twice; the two equal lengths check the last point.
  EXPECT_EQ(run("(let ((symbols (model::course-symbols *course*)))"
                "  (list (and (member 'cl:nil symbols) t) (and (member 'cl:car symbols) t)"
                "        (= (length symbols) (length (remove-duplicates symbols)))))"),
            "(T NIL T)");
  // LANGUAGE's own FUNCTION and METHOD are not the host's.
  EXPECT_EQ(run("(list (eq (find-symbol \"FUNCTION\" \"LANGUAGE\") 'cl:function)"
                "      (eq (find-symbol \"METHOD\" \"LANGUAGE\") 'cl:method)"
                "      (eq (find-symbol \"NIL\" \"LANGUAGE\") 'cl:nil))"),
            "(NIL NIL T)");
}

// Language names are compared without regard to case, and NIL stands for the main language. The
// main language can be neither redefined nor removed, under any spelling tried here.
TEST_F(CourseNamespace, LanguagesOfACourse) {
  struct Case {
    const char* form;
    const char* expected;
  };
  // The order of the cases matters, because they share one *course* and keep what earlier ones
  // added. "Mini" must be unknown before it is added. Adding "mini" then replaces "Mini" and moves
  // to the end, giving VX1, Other, mini, and its evaluator is now LIST, so 5 gives (5). Removing
  // "OTHER" leaves VX1 and mini, and the readtable case still needs mini to be there.
  const std::vector<Case> cases = {
      {"(model::course-find-language *course* \"vx1\")", "#<standard-lisp-language \"VX1\">"},
      {"(model::course-find-language *course* nil)", "#<standard-lisp-language \"VX1\">"},
      {"(model::course-find-language *course* \"Prolog\")",
       "SIGNAL MODEL:COURSE-LANGUAGE-ERROR: Error: Language Prolog not found in course. "},
      {"(model::course-language-name-known-p (let ((c (make-test-course \"X\"))) (setf (model::course-languages c) nil) c) nil)",
       "T"},
      {"(model::course-language-name-known-p *course* \"VX1\")", "T"},
      {"(model::course-language-name-known-p *course* \"Mini\")", "NIL"},
      {"(progn (model::course-add-language *course* \"Mini\" #'identity)"
       "  (model::course-add-language *course* \"Other\" #'identity)"
       "  (model::course-add-language *course* \"mini\" #'list)"
       "  (list (mapcar #'model::language-name (model::course-languages *course*))"
       "        (model::language-eval (model::course-find-language *course* \"MINI\") 5)))",
       "((\"VX1\" \"Other\" \"mini\") (5))"},
      {"(model::course-add-language *course* \"vX1\")",
       "SIGNAL MODEL:COURSE-LANGUAGE-ERROR: Error: Cannot redefine main language of the course. "},
      {"(model::course-remove-language *course* \"VX1\")",
       "SIGNAL MODEL:COURSE-LANGUAGE-ERROR: Error: Cannot remove main language of the course. "},
      {"(progn (model::course-remove-language *course* \"OTHER\")"
       "  (mapcar #'model::language-name (model::course-languages *course*)))",
       "(\"VX1\" \"mini\")"},
      {"(list (model::course-language-p *course* \"vx1\") (model::course-language-p *course* nil)"
       "      (model::course-language-p *course* \"mini\")"
       "      (model::course-language-p *course* (model::course-language *course*)))",
       "(T T NIL T)"},
      // an added language's syntax is its own
      {"(let ((mini (model::language-readtable (model::course-find-language *course* \"mini\"))))"
       "  (set-macro-character #\\! (lambda (s c) (declare (ignore s c)) :bang) nil mini)"
       "  (list (model::with-language (\"mini\") (read-from-string \"!\"))"
       "        (get-macro-character #\\! (model::course-readtable *course*))"
       "        (get-macro-character #\\! model::*minimal-readtable*)"
       "        (eq (model::course-readtable *course*) model::*minimal-readtable*)))",
       "(:BANG NIL NIL NIL)"},
      {"(model::with-language (\"Prolog\") (error \"not reached\"))",
       "SIGNAL MODEL:COURSE-LANGUAGE-ERROR: Error: Language Prolog not found in course. "},
      {"(model::language-eval (model::course-language *course*) '(+ 1 2) :compilep t)", "3"},
  };
  // The loop goes on after a failed case and names its form. As later cases build on earlier ones,
  // look at the first failure first; the others may only follow from it.
  for (const Case& c : cases) EXPECT_EQ(run(c.form), c.expected) << c.form;
}

// Each of these forms changes the package, the readtable or the printer only while its body runs.
TEST_F(CourseNamespace, ScopedFormsBindOnlyForTheirExtent) {
  // LIST evaluates its arguments in order, so the last package name is taken after both forms have
  // ended and shows that the binding was undone.
  EXPECT_EQ(run("(list (model::with-current-course-package (package-name *package*))"
                "      (model::with-course-package *course* (eq *readtable* (model::course-readtable *course*)))"
                "      (package-name *package*))"),
            "(\"VX1\" T \"COMMON-LISP-USER\")");
  // The two lists of names and values are matched by position: base 2 and length 2. So 5 and 6
  // print as 101 and 110, and 7 is cut to "...". The second format runs outside the form and
  // prints the list as usual.
  EXPECT_EQ(run("(progn (model::set-course-print-variables *course* '(*print-base* *print-length*) '(2 2))"
                "  (list (model::with-course-print-variables *course* (format nil \"~a\" '(5 6 7)))"
                "        (format nil \"~a\" '(5 6 7))))"),
            "(\"(101 110 ...)\" \"(5 6 7)\")");
  // The course argument has a side effect to count its evaluations. A macro that put the argument
  // into its expansion twice would leave n at 2 and repeat whatever a caller wrote there.
  EXPECT_EQ(run("(let ((n 0)) (model::with-course-package (progn (incf n) *course*) n))"), "1");
  // An empty body is warned about when the form is expanded, and still expands.
  EXPECT_EQ(run("(handler-case (macroexpand-1 '(model::with-course-package *course*))"
                "  (warning (w) (princ-to-string w)))"),
            "Empty body in with-course-package ");
}

// Two steps are tested apart: course-file-cannot-compile-p gives the reason a single file is
// refused, or NIL, and opened-files-warning turns the reasons for a group of files into one
// message.
TEST_F(CourseNamespace, WhetherAFileCanBeEvaluatedAndWhatTheStudentIsTold) {
  // Stands in for file metadata with a small class that has the same readers. A generic function
  // is made only where the name is still unbound, so an existing one is kept and merely gains a
  // method. DEFGENERIC does not evaluate its name, hence the EVAL of a form built with the name
  // from the loop.
  ASSERT_EQ(run("(progn"
                "  (dolist (name '(model::fm-year model::fm-course model::fm-language-name))"
                "    (unless (fboundp name) (eval `(defgeneric ,name (metadata)))))"
                "  (defclass test-metadata () ((year :initarg :year :reader model::fm-year)"
                "                              (course :initarg :course :reader model::fm-course)"
                "                              (language :initarg :language :initform nil :reader model::fm-language-name)))"
                "  t)"),
            "T");
  struct Case {
    const char* metadata;
    const char* expected;
  };
  // Year and course name must both match, the name without regard to case. A file without a
  // language is taken to use the main one. Missing metadata counts as belonging to another course,
  // so such a file is refused as well.
  const std::vector<Case> cases = {
      {"(make-instance 'test-metadata :year 2024 :course \"vx1\")", "NIL"},
      {"(make-instance 'test-metadata :year 2024 :course \"VX1\" :language \"vx1\")", "NIL"},
      {"(make-instance 'test-metadata :year 2023 :course \"VX1\")", ":COURSE"},
      {"(make-instance 'test-metadata :year 2024 :course \"VX2\")", ":COURSE"},
      {"(make-instance 'test-metadata :year 2024 :course \"VX1\" :language \"Prolog\")", ":LANGUAGE"},
      {"nil", ":COURSE"},
  };
  for (const Case& c : cases) {
    // The path is the same in each case, so only the metadata can make the answers differ.
    EXPECT_EQ(run(std::string("(model::course-file-cannot-compile-p *course* #p\"/x/a.lisp\" ") + c.metadata + ")"),
              c.expected)
        << c.metadata;
  }
  // Each pair stands for one file: the first part is the reason it cannot be edited, the second
  // the reason it cannot be evaluated. A single file gets a message that fits its reason; with two
  // files the general message is used even if just one is affected, as in ((nil . nil) (nil .
  // :language)). The mark :system alone gives no warning, and neither does an empty list.
  const std::vector<Case> warnings = {
      {"'((:course . :course))", "The file belongs to another course and cannot be edited or evaluated. "},
      {"'((nil . :language))", "Language of the file is unknown, the file cannot be evaluated. "},
      {"'((:course . :course) (:course . :course))",
       "One or more of the files cannot be edited or evaluated because they use unknown language or belong to another course. "},
      {"'((nil . nil) (nil . :language))",
       "One or more of the files cannot be edited or evaluated because they use unknown language or belong to another course. "},
      {"'((nil . nil))", "NIL"},
      {"'((:system . nil))", "NIL"},
      {"'((:system . nil) (nil . nil))", "NIL"},
      {"'((:system . nil) (:course . :course))",
       "One or more of the files cannot be edited or evaluated because they use unknown language or belong to another course. "},
      {"'()", "NIL"},
  };
  // Case is used again here, but its metadata member now holds a quoted list of pairs instead of a
  // metadata object.
  for (const Case& c : warnings) {
    EXPECT_EQ(run(std::string("(model::opened-files-warning ") + c.metadata + ")"), c.expected) << c.metadata;
  }
  // It reaches the student as a user warning.
  EXPECT_EQ(run("(handler-case (model::warn-about-opened-files '((:course . :course)))"
                "  (utils::user-warning (w) (princ-to-string w)))"),
            "The file belongs to another course and cannot be edited or evaluated. ");
}

}  // namespace
