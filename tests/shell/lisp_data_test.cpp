/*
 * Checks the C++ reader and printer of Lisp data: what each text reads as, how it prints, and
 * which texts are refused with LispReadError. The rule behind the round-trip tests is that printed
 * text reads back as equal data. One test sends the data through the embedded Lisp system to show
 * that both sides agree, and the last covers the reader that goes on after a bad datum.
 */
#include <gtest/gtest.h>

#include "embedded/boundary.h"
#include "shell/lisp_data.h"

using shell::LispData;
using shell::LispReadError;
using shell::read_lisp_data;

namespace {

// The two texts differ where the input has another spelling of the same data: symbols are upcased,
// () becomes NIL, and a name that needs protection gets bars.
struct Canonical {
  const char* text;
  const char* printed;
};

TEST(LispData, ReadsDataAndPrintsItCanonically) {
  // In a\b the backslash keeps b in lower case while a is upcased, so the name is Ab and needs
  // bars. One colon or two after language give the same symbol.
  const Canonical cases[] = {
      {"300", "300"},
      {"-12", "-12"},
      {"+5", "5"},
      {"12.", "12"},
      {"9223372036854775807", "9223372036854775807"},
      {":light", ":LIGHT"},
      {"info-pane", "INFO-PANE"},
      {"(\"Name\" nil)", "(\"Name\" NIL)"},
      {"()", "NIL"},
      {"cl:nil", "NIL"},
      {"common-lisp:t", "T"},
      {"language::foo", "LANGUAGE::FOO"},
      {"language:foo", "LANGUAGE::FOO"},
      {"|foo Bar|", "|foo Bar|"},
      {"a\\b", "|Ab|"},
      {"|1+|", "|1+|"},
      {"1+", "|1+|"},
      {"\"say \\\"hi\\\" \\\\ there\"", "\"say \\\"hi\\\" \\\\ there\""},
      {"\"line\nbreak, comma; semicolon = sign\"", "\"line\nbreak, comma; semicolon = sign\""},
      {"\"žluťoučký kůň\"", "\"žluťoučký kůň\""},
      {"žába", "ŽÁBA"},
      {"#P\"/home/u/VX Varnix/\"", "#P\"/home/u/VX Varnix/\""},
      {"'x", "(QUOTE X)"},
      {"  ; a comment\n (:ITEMS (evaluate :space trace)) ; another\n", "(:ITEMS (EVALUATE :SPACE TRACE))"},
  };
  for (const Canonical& c : cases) {
    SCOPED_TRACE(c.text);
    LispData d = read_lisp_data(c.text);
    EXPECT_EQ(d.print(), c.printed);
    EXPECT_EQ(read_lisp_data(d.print()), d) << "printing and reading again gives the same data";
  }
}

TEST(LispData, KindsAndIdentities) {
  EXPECT_TRUE(read_lisp_data("nil").is_nil());
  EXPECT_TRUE(read_lisp_data("()").is_nil());
  EXPECT_EQ(read_lisp_data("t"), LispData::t());
  EXPECT_TRUE(read_lisp_data(":dark").is_keyword());
  EXPECT_EQ(read_lisp_data(":dark").symbol_name(), "DARK");
  EXPECT_EQ(read_lisp_data("(200 100)"), LispData::list({LispData::integer(200), LispData::integer(100)}));
  // The kind is part of the identity: a string, a keyword and a plain symbol with the same name T
  // are three different data.
  EXPECT_NE(read_lisp_data("\"T\""), LispData::t());
  EXPECT_NE(read_lisp_data(":t"), LispData::t());
  EXPECT_TRUE(read_lisp_data("#p\"/x\"").is_pathname());
}

TEST(LispData, NamesThatNeedEscapesSurviveTheRoundTrip) {
  // symbol() and keyword() take the name as it is, without upcasing, so the printer has to protect
  // it. Printed bare, "lower" would come back as LOWER, "12" as an integer, and "..." would be
  // refused.
  for (const char* name : {"lower", "Mixed Case", "1+", "12", "", "a|b", "back\\slash", ".", "...", "a:b", "(paren",
                           "ž", "-5", ".5x"}) {
    SCOPED_TRACE(name);
    LispData s = LispData::symbol(name);
    EXPECT_EQ(read_lisp_data(s.print()), s) << s.print();
    LispData k = LispData::keyword(name);
    EXPECT_EQ(read_lisp_data(k.print()), k) << k.print();
  }
}

TEST(LispData, RefusesWhatIsNotPlainData) {
  // The reason is a piece of the error message, so a text refused by the wrong check fails the
  // test too.
  struct Refusal {
    const char* text;
    const char* reason;
  };
  const Refusal cases[] = {
      {"#.(ext:quit)", "Read-time evaluation"},
      {"(a #.(run-program \"rm\") b)", "Read-time evaluation"},
      {"#+sbcl x", "Only #P"},
      {"#<FUNCTION FOO>", "Only #P"},
      {"#(1 2)", "Only #P"},
      {"`(a ,b)", "Backquote"},
      {"(a . b)", "Dotted lists"},
      {"1.5", "Only integers"},
      {"1/2", "Only integers"},
      {"1e5", "Only integers"},
      {"99999999999999999999", "too large"},
      {"(a b", "end of data inside a list"},
      {")", "Unmatched"},
      {"\"open", "inside a string"},
      {"|open", "inside |...|"},
      {"a b", "Extra text"},
      {"", "No data"},
      {"   ; only a comment", "No data"},
      {"pkg:::x", "Too many colons"},
      {"::x", "Too many colons"},
      {"pkg:", "needs a name"},
      {"...", "only of dots"},
  };
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.text);
    try {
      read_lisp_data(r.text);
      // This does not throw, so the rest of the table still runs.
      ADD_FAILURE() << "accepted";
    } catch (const LispReadError& e) {
      EXPECT_NE(std::string(e.what()).find(r.reason), std::string::npos) << e.what();
    }
  }
}

TEST(LispData, LimitsDepthSizeAndLength) {
  // The brackets balance, so only the depth can be at fault. 100 levels are refused and 60
  // accepted, which puts the default limit between them.
  std::string deep(100, '(');
  deep += std::string(100, ')');
  EXPECT_THROW(read_lisp_data(deep), LispReadError);
  std::string ok(60, '(');
  ok += std::string(60, ')');
  EXPECT_NO_THROW(read_lisp_data(ok));

  shell::ReadLimits small;
  // Eleven integers exceed ten objects whether or not the list itself is counted.
  small.max_objects = 10;
  EXPECT_THROW(read_lisp_data("(1 2 3 4 5 6 7 8 9 10 11)", small), LispReadError);
  shell::ReadLimits short_text;
  // The text is 15 bytes with its quotes, over the limit of 8; the same text passes with the
  // default limits below.
  short_text.max_text_bytes = 8;
  EXPECT_THROW(read_lisp_data("\"a long string\"", short_text), LispReadError);
  EXPECT_NO_THROW(read_lisp_data("\"a long string\""));
}

// What the C++ printer writes, the real Lisp reader reads as the same data, and what the Lisp
// printer writes of it, the C++ reader reads back unchanged.
TEST(LispData, AgreesWithTheEmbeddedLispSystem) {
  const char* cases[] = {
      "(:ITEMS (EVALUATE EVALUATE-ALL LOAD-FILES :SPACE TRACE))",
      "(\"Name\" NIL)",
      "\"quote \\\" and backslash \\\\ and ž\"",
      "|lower case|",
      "(1 -2 300000000000 (nested (deeper \"x\")))",
      "#P\"/tmp/VX Varnix/\"",
      "T",
      "EMBEDDED::HOST-ERROR",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    LispData d = read_lisp_data(text);
    embedded::Value read = embedded::call_or_throw("MODEL", "%READ-DATA", {embedded::make_string(d.print())});
    std::string lisp_printed = embedded::call_or_throw("MODEL", "%PRINT-DATA", {read}).to_utf8();
    // Compared as data, not as text, so the two printers may spell the same datum differently.
    EXPECT_EQ(read_lisp_data(lisp_printed), d) << lisp_printed;
  }
}

}  // namespace

namespace {

// Several data in one text: each one read, or its error with the line, and reading goes on.
TEST(LispData, DataFormsOneAfterAnotherLoseOnlyTheBadOne) {
  const struct {
    const char* text;
    std::vector<std::string> expected;  // printed data, or "error@LINE"
  } cases[] = {
      {"", {}},
      {"; only a comment\n", {}},
      {"(a 1) (b \"č\")\n()\n", {"(A 1)", "(B \"č\")", "NIL"}},
      {"(a 1)\n(#.(evil))\n(c 3)\n", {"(A 1)", "error@2", "(C 3)"}},
      {"(unclosed \"x\"\n(next 2)\n", {"error@1", "(NEXT 2)"}},
      {"(a 1)\n(b \"unterminated)\n", {"(A 1)", "error@2"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    // A form without data stands for a failed read, and only then is its line compared.
    for (const shell::DataForm& f : shell::read_lisp_data_forms(c.text))
      got.push_back(f.data ? f.data->print() : "error@" + std::to_string(f.line));
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

}  // namespace
