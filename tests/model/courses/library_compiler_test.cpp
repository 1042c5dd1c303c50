// A course library compiled for its author: a macro or special operator is visible to the later
// forms of its own file, and what the compiler finds (a call of a function that does not exist, an
// operator used before its definition, a file that does not compile) is told with
// its file and line.
#include <gtest/gtest.h>

#include "model/courses/course_fixture.h"

namespace courses_test {
namespace {

class LibraryCompilerTest : public CourseTest {
 protected:
  std::filesystem::path sources() const { return root / "library-sources"; }
  // The problems of compiling the files, as "name:line: kind: text" with the folder dropped.
  std::vector<std::string> compile(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string names;
    for (const auto& [name, text] : files) {
      write_file(sources() / name, text);
      names += lisp_quote((sources() / name).string()) + " ";
    }
    embedded::Value r = lisp("(second (compile-library-sources-for-author (list " + names + ") " +
                             lisp_quote((root / "compiled").string() + "/") + " \"VXLIB\" 2025))");
    std::vector<std::string> problems;
    const std::string folder = sources().string() + "/";
    for (const auto& p : embedded::list_elements(r)) {
      std::string text = p.to_utf8();
      if (text.rfind(folder, 0) == 0) text = text.substr(folder.size());
      problems.push_back(text);
    }
    return problems;
  }
};

const char* kPackage = "(defpackage \"VXLIB-OPS\" (:use \"COMMON-LISP\" \"MODEL\"))\n";

TEST_F(LibraryCompilerTest, MacroAndSpecialOperatorServeTheLaterFormsOfTheirOwnFile) {
  EXPECT_EQ(compile({{"00-package.lisp", kPackage},
                     {"01-ops.lisp",
                      "(in-package \"VXLIB-OPS\")\n"
                      "(defvxmacro thrice (vx-fun thrice language:function (x) (list 'cl:* 3 x)))\n"
                      "(defvxfun nine () (thrice 3))\n"
                      "(defvxsop unless-negative (number form) (declare (lecture 2)) `(if (< ,number 0) nil ,form))\n"
                      "(defvxfun non-negative (x) (unless-negative x x))\n"}}),
            std::vector<std::string>{});
  // Compiled as expansions, not as calls of functions that do not exist.
  EXPECT_EQ(lisp_print("(list (vxlib-ops::nine) (vxlib-ops::non-negative 4) (vxlib-ops::non-negative -4))"),
            "(9 4 NIL)");
}

TEST_F(LibraryCompilerTest, FindingsNameTheirFileAndLine) {
  struct Case {
    const char* what;
    const char* source;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"an operator used before its definition",
       "(in-package \"VXLIB-OPS\")\n(defvxfun early (x)\n  (+ 1\n     (later-op x)))\n(defvxsop later-op (x) x)\n",
       "01-lib.lisp:4: warning: VXLIB-OPS::LATER-OP is used before its definition, so it was compiled as a call of a "
       "function that does not exist; define a macro or special operator before the forms that use it."},
      {"a function that is never defined",
       "(in-package \"VXLIB-OPS\")\n;; příliš žluťoučký kůň\n(defvxfun calls (y) (no-such-function y))\n",
       "01-lib.lisp:3: warning: The function VXLIB-OPS::NO-SUCH-FUNCTION is called but never defined."},
      {"a file that does not compile",
       "(in-package \"VXLIB-OPS\")\n(defvxfun fine () 1)\n\n(defvxfun unfinished (x)\n  (+ x 1)\n",
       "01-lib.lisp:4: error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> problems = compile({{"00-package.lisp", kPackage}, {"01-lib.lisp", c.source}});
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    EXPECT_EQ(problems[0].substr(0, c.expected.size()), c.expected);
  }
}

}  // namespace
}  // namespace courses_test
