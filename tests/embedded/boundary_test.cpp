// The C++/Lisp boundary: results, errors, aborts, host functions and held objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embedded/boundary.h"

using namespace embedded;

TEST(Boundary, ReturnsAllValues) {
  CallResult r = eval_text("(values 1 \"two\" :three)");
  ASSERT_TRUE(r.ok()) << r.message;
  ASSERT_EQ(r.values.size(), 3u);
  EXPECT_EQ(r.values[0].to_integer(), 1);
  EXPECT_EQ(r.values[1].to_utf8(), "two");
  // The Lisp reader turns unescaped symbol names into upper case, hence :THREE. print() gives the
  // Lisp notation, while to_utf8() above gives a string's characters without quotes.
  EXPECT_EQ(r.values[2].print(), ":THREE");
}

TEST(Boundary, ErrorsBecomeResultsWithTheirClassAndText) {
  struct Case { const char* form; const char* type; const char* text_part; };
  // An empty text part leaves the message open and checks the class alone. In the last form the
  // addition waits for the inner call, so the recursion cannot become a loop and uses up the
  // stack.
  const std::vector<Case> cases = {
      {"(/ 10 0)", "COMMON-LISP:DIVISION-BY-ZERO", ""},
      {"(car 5)", "COMMON-LISP:SIMPLE-TYPE-ERROR", "5"},
      {"(no-such-function-here 1)", "COMMON-LISP:UNDEFINED-FUNCTION", "NO-SUCH-FUNCTION-HERE"},
      {"(error \"Boom ~a. \" 42)", "COMMON-LISP:SIMPLE-ERROR", "Boom 42. "},
      {"(labels ((f (n) (1+ (f n)))) (f 1))", "EXT:STACK-OVERFLOW", ""},
  };
  for (const Case& c : cases) {
    CallResult r = eval_text(c.form);
    EXPECT_EQ(r.status, CallResult::Status::Error) << c.form;
    EXPECT_EQ(r.condition_type, c.type) << c.form;
    // An empty part is found at position 0, so it passes with whatever message there is.
    EXPECT_NE(r.message.find(c.text_part), std::string::npos) << c.form << " -> " << r.message;
  }
  // The runtime is still usable after all of them, the overflow included.
  EXPECT_EQ(eval_text("(+ 1 2)").value().to_integer(), 3);
}

TEST(Boundary, AbortRestartEndsTheCallAsAborted) {
  // The restart leaves the form before it reaches 1. The outcome has a status of its own, so a
  // caller can tell an abort from an error.
  CallResult r = eval_text("(progn (invoke-restart 'abort) 1)");
  EXPECT_EQ(r.status, CallResult::Status::Aborted);
  EXPECT_TRUE(eval_text("t").ok());
}

TEST(Boundary, ReadTimeEvaluationIsOff) {
  // "#." asks the reader to evaluate while it reads. If that were allowed, the call would succeed
  // with 3.
  CallResult r = eval_text("#.(+ 1 2)");
  EXPECT_EQ(r.status, CallResult::Status::Error);
}

TEST(Boundary, Utf8TextKeepsItsCharacters) {
  Value s = make_string("Příliš žluťoučký kůň");
  // 6 + 1 + 9 + 1 + 3 = 20 characters, but 29 bytes in UTF-8, so a conversion byte by byte would
  // give a different length.
  EXPECT_EQ(call_or_throw("COMMON-LISP", "LENGTH", {s}).to_integer(), 20);
  EXPECT_EQ(call_or_throw("COMMON-LISP", "STRING-UPCASE", {s}).to_utf8(), "PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ");
}

TEST(Boundary, HostFunctionsAreCallableAndTheirExceptionsBecomeConditions) {
  define_function("CL-USER", "HOST-ADD", [](const std::vector<Value>& a) {
    // at() checks the index: (host-add 1) has no second argument, so at(1) throws, and the last
    // check of this test sees that as an error result.
    return make_integer(a.at(0).to_integer() + a.at(1).to_integer());
  });
  define_function("CL-USER", "HOST-FAIL", [](const std::vector<Value>&) -> Value {
    throw std::runtime_error("Host failed. ");
  });
  define_function("CL-USER", "HOST-SIGNAL", [](const std::vector<Value>&) -> Value {
    // Names the condition's package and class, its initialization arguments and the text for C++.
    // The format control with the argument 7 gives the same "Typed 7. " as that text.
    throw LispCondition("COMMON-LISP", "SIMPLE-ERROR",
                        {keyword("FORMAT-CONTROL"), make_string("Typed ~a. "), keyword("FORMAT-ARGUMENTS"),
                         make_list({make_integer(7)})},
                        "Typed 7. ");
  });
  EXPECT_EQ(eval_text("(host-add 40 2)").value().to_integer(), 42);
  // Lisp handlers see the C++ failure as an ordinary condition and may handle it.
  EXPECT_EQ(eval_text("(handler-case (host-fail) (embedded:host-error (c) (embedded:host-error-text c)))")
                .value()
                .to_utf8(),
            "Host failed. ");
  CallResult typed = eval_text("(host-signal)");
  EXPECT_EQ(typed.condition_type, "COMMON-LISP:SIMPLE-ERROR");
  EXPECT_EQ(typed.message, "Typed 7. ");
  // A wrong argument inside the host function is a C++ exception, not a crash.
  EXPECT_EQ(eval_text("(host-add 1)").status, CallResult::Status::Error);
}

TEST(Boundary, ObjectsHeldOnlyByCppSurviveCollection) {
  // Nothing in Lisp refers to these strings, so they survive the collections below only if a Value
  // keeps its object alive.
  std::vector<Value> held;
  for (int i = 0; i < 20000; ++i) held.push_back(make_string("item-" + std::to_string(i)));
  ASSERT_TRUE(eval_text("(progn (si:gc t) (si:gc t) t)").ok());
  // Churn the heap so freed memory would be reused.
  ASSERT_TRUE(eval_text("(length (loop repeat 200000 collect (make-string 8 :initial-element #\\x)))").ok());
  // A step of 997 samples 21 of the strings, from item-0 to item-19940.
  for (int i = 0; i < 20000; i += 997) EXPECT_EQ(held[i].to_utf8(), "item-" + std::to_string(i));
}

TEST(Boundary, HostFunctionsRunWithFloatingPointTrapsOffAndLispKeepsItsOwn) {
  define_function("CL-USER", "HOST-FLOAT-DIVIDE", [](const std::vector<Value>& a) {
    // volatile makes the division happen at run time; the compiler could otherwise work it out in
    // advance and no trap would be tested.
    volatile double zero = static_cast<double>(a.at(0).to_integer());
    double r = 1.0 / zero;  // a trap here would become a Lisp error
    return make_bool(r > 1e300);
  });
  // The host call comes first, so the Lisp division after it shows that the traps are on again.
  // The divisor is read from text to keep it from being a constant. The host function's quotient
  // is infinite, which is greater than 1e300, hence T.
  CallResult r = eval_text("(progn (ext:trap-fpe t t)"
                           "  (list (host-float-divide 0)"
                           "        (handler-case (/ 1.0 (read-from-string \"0.0\")) (division-by-zero () :trapped))))");
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.value().print(), "(T :TRAPPED)");
}

TEST(Boundary, HostArgumentsAreCheckedBeforeTheFunctionRunsWithTheFunctionsName) {
  int runs = 0;
  // The numbers are the least and the greatest count of arguments; the types, where given, apply
  // by position. The bodies can index without checks, because a call that does not fit is refused
  // before they run.
  define_functions("CL-USER", {
      {"HOST-REPEAT", {2, 2, {ArgType::String, ArgType::Integer}}, [&runs](const std::vector<Value>& a) {
         ++runs;
         std::string out;
         for (long long i = 0; i < a[1].to_integer(); ++i) out += a[0].to_utf8();
         return make_string(out);
       }},
      {"HOST-FIRST-OF", {1, 3}, [&runs](const std::vector<Value>& a) {
         ++runs;
         return a[0];
       }},
  });
  EXPECT_EQ(eval_text("(host-repeat \"ab\" 3)").value().to_utf8(), "ababab");
  EXPECT_EQ(eval_text("(host-first-of 1 2 3)").value().to_integer(), 1);
  struct Case { const char* form; const char* message; };
  // Arguments are numbered from 1 in the messages. Equal limits are printed as one number,
  // different ones as a range, "1 to 3".
  const std::vector<Case> cases = {
      {"(host-repeat \"ab\")", "HOST-REPEAT takes 2 arguments, not 1. "},
      {"(host-repeat \"ab\" 1 2)", "HOST-REPEAT takes 2 arguments, not 3. "},
      {"(host-repeat 5 2)", "Argument 1 of HOST-REPEAT is not a string: 5. "},
      {"(host-repeat \"ab\" \"two\")", "Argument 2 of HOST-REPEAT is not an integer: \"two\". "},
      {"(host-first-of)", "HOST-FIRST-OF takes 1 to 3 arguments, not 0. "},
  };
  // The two good calls above have counted as well, so the count starts again before the calls that
  // must be refused.
  runs = 0;
  for (const Case& c : cases) {
    CallResult r = eval_text(c.form);
    EXPECT_EQ(r.condition_type, "EMBEDDED:HOST-ERROR") << c.form;
    EXPECT_EQ(r.message, c.message) << c.form;
  }
  EXPECT_EQ(runs, 0);
}
