// The listener with the real Lisp system behind it: evaluation and its layout, incomplete input,
// the read-only region before the input, output from elsewhere, history and abort.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

#include "model/embedded_listener_backend.h"
#include "ide/ide_preferences.h"
#include "ide/listener_layout.h"
#include "listener_support.h"
#include "shell/preferences_accessors.h"

namespace {

using namespace ide_testing;
using ide::ListenerEditor;
using model::OutputKind;

// Each test gets a fresh backend and a fresh listener, so texts and positions are counted from a
// document that holds only the first prompt, "> ". Preferences and the clipboard are not part of
// the fixture and carry over between tests.
class ListenerTest : public ::testing::Test {
 protected:
  // The widget is shown and waited for because the tests send it real key, mouse and drop events
  // and compute positions from its laid-out text. EXPECT is used since gtest's ASSERT macros
  // return from the function and cannot stand in a constructor.
  ListenerTest() : listener(backend, "CL-USER") {
    listener.resize(600, 400);
    listener.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&listener));
  }
  QString text() const { return listener.toPlainText(); }
  // Without an anchor this only places the cursor. With one it selects from anchor to position,
  // leaving the cursor at position, so move_cursor(5, 3) selects the two characters at 3 and 4.
  void move_cursor(int position, int anchor = -1) {
    QTextCursor c = listener.textCursor();
    if (anchor >= 0) c.setPosition(anchor);
    c.setPosition(position, anchor >= 0 ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    listener.setTextCursor(c);
  }

  // Declared before the listener, which is constructed from it; members are destroyed in reverse
  // order, so the backend also outlives the listener.
  model::EmbeddedListenerBackend backend;
  ListenerEditor listener;
};

TEST_F(ListenerTest, CompleteInputPrintsItsOutputInTheKindsColours) {
  struct Case {
    const char* input;
    const char* output;                // text the evaluation writes
    std::optional<QColor> color;       // nothing: the theme's text colour
  };
  // The expected colours are read from the preferences when the array is built, and std::nullopt
  // demands that the text carries no foreground of its own.
  const Case cases[] = {
      {"(+ 1 2)", "3", std::nullopt},  // values are written as :NORMAL
      {"(progn (princ \"shown\") 1)", "shown", ide::preference::listener_print_color()},
      {"(warn \"watch out\")", "watch out", ide::preference::listener_warning_color()},
      {"(car 5)", "which is not of the expected type CONS", ide::preference::listener_error_color()},
      {"(values 10 20)", "10\n20", std::nullopt},
      {"(string-upcase \"žluťoučký kůň\")", "\"ŽLUŤOUČKÝ KŮŇ\"", std::nullopt},
  };
  // Pins the preference values themselves. Without these three checks the cases would compare the
  // listener with whatever the preferences happened to hold.
  EXPECT_EQ(ide::preference::listener_print_color(), QColor(0, 0, 255));
  EXPECT_EQ(ide::preference::listener_warning_color(), QColor(238, 118, 0));
  EXPECT_EQ(ide::preference::listener_error_color(), QColor(255, 0, 0));
  for (const Case& c : cases) {
    // The text ends with the prompt here, so everything from this offset on is the echoed input,
    // the output and the next prompt. For the first case before is 2 and written is "(+ 1
    // 2)\n3\n\n> ".
    const int before = text().size();
    type_and_enter(listener, c.input);
    const QString written = text().mid(before);
    EXPECT_TRUE(written.startsWith(QString(c.input) + "\n")) << c.input;
    EXPECT_TRUE(written.contains(c.output)) << c.input << " wrote " << written.toStdString();
    EXPECT_TRUE(written.endsWith("\n\n> ")) << written.toStdString();
    // The last occurrence is taken because the input can contain the same words: "watch out"
    // appears first in the echoed (warn ...) form, which is uncoloured. In the first case "3" is
    // at 8 in written, so at is 10. Only the first character of the output is checked for colour.
    const int at = before + written.lastIndexOf(c.output);
    EXPECT_EQ(color_at(listener, at), c.color) << c.input;
  }
  EXPECT_EQ(listener.read_only_point(), text().size());
}

TEST_F(ListenerTest, FaceColoursComeFromTheListenerPreferences) {
  // A colour preference is Lisp data, either a keyword naming a colour or a string such as
  // "#123456"; both forms are covered. The listener is told to take up the new values by
  // init_faces(), before anything is written.
  prefs::set_listener_print_color(shell::read_lisp_data(":GREEN4"));
  prefs::set_listener_error_color(shell::read_lisp_data("\"#123456\""));
  listener.init_faces();
  listener.write_before_prompt("printed", model::OutputKind::Print);
  listener.write_before_prompt("failed", model::OutputKind::Error);
  EXPECT_EQ(color_of(listener, "printed"), QColor(0, 139, 0));
  EXPECT_EQ(color_of(listener, "failed"), QColor(0x12, 0x34, 0x56));
  // The preferences outlive this test, so they go back to the blue and red that the colour checks
  // of the other tests rely on.
  prefs::set_listener_print_color(shell::read_lisp_data(":BLUE"));
  prefs::set_listener_error_color(shell::read_lisp_data(":RED"));
}

TEST_F(ListenerTest, ResultLayoutIsInputResultEmptyLinePrompt) {
  type_and_enter(listener, "(+ 1 2)");
  EXPECT_EQ(text(), "> (+ 1 2)\n3\n\n> ");
  EXPECT_EQ(listener.read_only_point(), text().size());
  EXPECT_EQ(listener.textCursor().position(), text().size());
  EXPECT_FALSE(listener.first_line_p());
}

TEST_F(ListenerTest, IncompleteInputContinuesOnTheNextLine) {
  type_and_enter(listener, "(+ 1");
  // The next line starts indented under the first argument.
  EXPECT_EQ(text(), "> (+ 1\n     ");
  // Still just behind the first prompt: both lines belong to one unfinished input and stay
  // editable. Nothing enters the history until the expression is complete.
  EXPECT_EQ(listener.read_only_point(), 2);
  EXPECT_EQ(listener.textCursor().position(), text().size());
  EXPECT_TRUE(listener.history().empty());
  type_and_enter(listener, "2)");
  EXPECT_EQ(text(), "> (+ 1\n     2)\n3\n\n> ");
  // Empty input is no expression either.
  enter(listener);
  // Return on an empty input adds a line but evaluates nothing, so no result and no new prompt
  // follow. The history keeps its single entry, the two-line expression.
  EXPECT_EQ(text(), "> (+ 1\n     2)\n3\n\n> \n");
  EXPECT_EQ(listener.history().size(), 1u);
}

TEST_F(ListenerTest, ReturnInTheMiddleOfTheInputEvaluatesAllOfIt) {
  type(listener, "(* 6 7)");
  // Puts the cursor right after "(*". Return there must neither split the line nor evaluate only
  // the part before the cursor.
  move_cursor(listener.read_only_point() + 2);
  enter(listener);
  EXPECT_EQ(text(), "> (* 6 7)\n42\n\n> ");
}

TEST_F(ListenerTest, TextAfterTheExpressionIsAnError) {
  // The unclosed "(2" alone would be incomplete input and continue on the next line. Behind the
  // complete expression 1 it makes the whole input an error, and the message quotes that input
  // together with its line break.
  type_and_enter(listener, "1 (2");
  EXPECT_EQ(text(), "> 1 (2\nNot a symbolic expression: 1 (2\n. \n\n> ");
  EXPECT_EQ(color_of(listener, "Not a symbolic expression"), ide::preference::listener_error_color());
}

TEST_F(ListenerTest, TextBeforeTheInputCannotBeChanged) {
  type_and_enter(listener, "(+ 1 2)");
  type(listener, "(list 1");
  const QString protected_before = protected_text(listener);
  const QString input_before = listener.prompt_text();
  // The text is "> (+ 1 2)\n3\n\n> (list 1", so ro is 15. Positions 0 to 12 are old input and
  // output, 13 and 14 are the prompt, and the input starts at 15.
  const int ro = listener.read_only_point();
  QApplication::clipboard()->setText("PASTED");

  struct Attack {
    const char* what;
    std::function<void()> run;
  };
  // The gestures run in order on the same listener. They come by key, by direct call and by input
  // method, since these reach the editor by different ways and each has to respect the read-only
  // point.
  const Attack attacks[] = {
      {"typing in old output", [&] { move_cursor(3); type(listener, "xyz"); }},
      {"backspace at the prompt", [&] { move_cursor(ro); QTest::keyClick(&listener, Qt::Key_Backspace); }},
      {"backspace with the cursor in old output", [&] { move_cursor(4); QTest::keyClick(&listener, Qt::Key_Backspace); }},
      {"delete in old output", [&] { move_cursor(0); QTest::keyClick(&listener, Qt::Key_Delete); }},
      {"word deletion reaching into the prompt",
       [&] { move_cursor(ro); QTest::keyClick(&listener, Qt::Key_Backspace, Qt::ControlModifier); }},
      {"typing over a selection across the prompt", [&] { move_cursor(ro + 2, 1); type(listener, "q"); }},
      {"backspace over a selection across the prompt",
       [&] { move_cursor(ro + 2, 1); QTest::keyClick(&listener, Qt::Key_Backspace); }},
      {"select all and type", [&] { listener.selectAll(); type(listener, "gone"); }},
      {"cut of a selection across the prompt", [&] { move_cursor(ro + 2, 1); listener.cut(); }},
      {"cut by key", [&] { listener.selectAll(); QTest::keyClick(&listener, Qt::Key_X, Qt::ControlModifier); }},
      {"paste into old output", [&] { move_cursor(3); listener.paste(); }},
      {"paste over a selection across the prompt", [&] { move_cursor(ro + 1, 0); listener.paste(); }},
      {"paste by key into old output", [&] { move_cursor(3); QTest::keyClick(&listener, Qt::Key_V, Qt::ControlModifier); }},
      {"undo", [&] { move_cursor(text().size()); for (int i = 0; i < 100; ++i) listener.undo(); }},
      {"undo by key", [&] { for (int i = 0; i < 100; ++i) QTest::keyClick(&listener, Qt::Key_Z, Qt::ControlModifier); }},
      {"input method commit in old output",
       [&] {
         move_cursor(3);
         QInputMethodEvent e(QString(), {});
         e.setCommitString("ime");
         QApplication::sendEvent(&listener, &e);
       }},
      {"input method replacing text before the input",
       [&] {
         move_cursor(ro + 1);
         QInputMethodEvent e(QString(), {});
         // Replaces the three characters before the cursor. With the cursor at ro + 1 that range
         // covers both prompt characters and the first character of the input, so it straddles the
         // boundary.
         e.setCommitString("ime", -3, 3);
         QApplication::sendEvent(&listener, &e);
       }},
  };
  // Only the protected text and the boundary are compared. The input itself may change, for
  // instance when text typed in old output joins it.
  for (const Attack& a : attacks) {
    a.run();
    EXPECT_EQ(protected_text(listener), protected_before) << a.what;
    EXPECT_EQ(listener.read_only_point(), ro) << a.what;
    // Put the input back for the next attack, whatever this one did to it.
    listener.set_prompt_text(input_before);
  }
  // The same gestures inside the input do edit it.
  move_cursor(text().size());
  // Also shows that the two cuts above left the clipboard alone: the pasted text is still the
  // "PASTED" set at the start.
  listener.paste();
  EXPECT_EQ(listener.prompt_text(), "(list 1PASTED");
  QTest::keyClick(&listener, Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(listener.prompt_text(), "(list");  // the word "1PASTED"
  EXPECT_EQ(protected_text(listener), protected_before);
}

TEST_F(ListenerTest, TypingAfterAClickIntoTheOutputGoesOnAtTheEndOfTheInput) {
  type_and_enter(listener, "(+ 1 2)");
  type(listener, "(list ");
  // A click into the earlier output, as a student reading it back does; the text typed then
  // (Czech letters too, and those an input method composes) joins the input, as in a terminal.
  const QRect old_output = listener.cursorRect([&] { QTextCursor c = listener.textCursor(); c.setPosition(3); return c; }());
  // The click goes to the viewport because cursorRect() gives viewport coordinates. The rectangle
  // is computed once and reused, as the later typing only adds text below it.
  QTest::mouseClick(listener.viewport(), Qt::LeftButton, Qt::NoModifier, old_output.center());
  // Makes sure the click really landed in the old output; otherwise the typing below would prove
  // nothing.
  ASSERT_LT(listener.textCursor().position(), listener.read_only_point());
  type(listener, "1 \"\u017e");
  QTest::mouseClick(listener.viewport(), Qt::LeftButton, Qt::NoModifier, old_output.center());
  QInputMethodEvent composed(QString(), {});
  composed.setCommitString("\u00e1\"");
  QApplication::sendEvent(&listener, &composed);
  EXPECT_EQ(listener.prompt_text(), "(list 1 \"\u017e\u00e1\"");
  QTest::mouseClick(listener.viewport(), Qt::LeftButton, Qt::NoModifier, old_output.center());
  type(listener, ")");
  QTest::mouseClick(listener.viewport(), Qt::LeftButton, Qt::NoModifier, old_output.center());
  // Return is pressed with the cursor in the old output too, and still evaluates the whole input.
  enter(listener);
  EXPECT_EQ(text(), "> (+ 1 2)\n3\n\n> (list 1 \"\u017e\u00e1\")\n(1 \"\u017e\u00e1\")\n\n> ");
}

TEST_F(ListenerTest, UndoReachesOnlyTheInputTypedSinceTheLastWrite) {
  type_and_enter(listener, "(+ 1 2)");
  type(listener, "(list");
  listener.write_before_prompt("noise", model::OutputKind::Print);
  type(listener, " 1");
  const QString protected_before = protected_text(listener);
  // Far more steps than were typed, so undo runs until nothing is left to take back. The write in
  // between is the limit: " 1" goes, while "(list" and the noise stay.
  for (int i = 0; i < 100; ++i) listener.undo();
  EXPECT_EQ(protected_text(listener), protected_before);
  EXPECT_EQ(listener.prompt_text(), "(list");  // the typing after the write is undone, no more
  for (int i = 0; i < 100; ++i) listener.redo();
  EXPECT_EQ(listener.prompt_text(), "(list 1");
  EXPECT_EQ(protected_text(listener), protected_before);
}

TEST_F(ListenerTest, DropsLandOnlyInTheInput) {
  type_and_enter(listener, "(+ 1 2)");
  type(listener, "(list ");
  const QString protected_before = protected_text(listener);
  // Plays a whole drag, enter, move and drop, at the place where the given text position is drawn.
  // The events go to the viewport, which receives them in a scrolling widget; sendEvent() returns
  // after delivery, so the local mime data lives long enough.
  auto drop_at = [&](int position) {
    QTextCursor c(listener.document());
    c.setPosition(position);
    const QPoint point = listener.cursorRect(c).center();
    QMimeData data;
    data.setText("DROPPED");
    QDragEnterEvent enter_event(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(listener.viewport(), &enter_event);
    QDragMoveEvent move_event(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(listener.viewport(), &move_event);
    QDropEvent drop_event(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(listener.viewport(), &drop_event);
  };
  drop_at(3);  // inside "(+ 1 2)" of the old input
  EXPECT_EQ(protected_text(listener), protected_before);
  // prompt_text() leaves out the trailing space that was typed, but the document keeps it, as the
  // second drop shows with "(list DROPPED".
  EXPECT_EQ(listener.prompt_text(), "(list");
  drop_at(text().size());
  EXPECT_EQ(protected_text(listener), protected_before);
  EXPECT_EQ(listener.prompt_text(), "(list DROPPED");
}

TEST_F(ListenerTest, OutputFromElsewhereGoesAbovePromptAndKeepsTheInput) {
  type(listener, "(list 1 2");
  move_cursor(listener.read_only_point() + 3, listener.read_only_point() + 1);  // "li" selected
  listener.write_before_prompt("first", model::OutputKind::Print);
  // The first output ever written is followed by an empty line before the prompt.
  EXPECT_EQ(text(), "first\n\n> (list 1 2");
  listener.write_before_prompt("second", model::OutputKind::Warning);
  EXPECT_EQ(text(), "first\nsecond\n\n> (list 1 2");
  EXPECT_EQ(listener.prompt_text(), "(list 1 2");
  // The boundary moves with the prompt. "first\nsecond\n\n" adds 14 characters, so it goes from 2
  // to 16.
  EXPECT_EQ(listener.read_only_point(), text().indexOf("> (") + 2);
  // The user's selection moved with the input.
  EXPECT_EQ(listener.textCursor().selectedText(), "li");
  EXPECT_EQ(color_of(listener, "first"), ide::preference::listener_print_color());
  EXPECT_EQ(color_of(listener, "second"), ide::preference::listener_warning_color());
  // The colour of the inserted output must not spread to the input below it.
  EXPECT_EQ(color_of(listener, "(list 1 2"), std::nullopt);

  // After an evaluation, output goes between the last result and the empty line before the prompt.
  move_cursor(text().size());
  // The cursor has to be at the end first: "li" was still selected, and typing would have replaced
  // it.
  type(listener, ")");
  enter(listener);
  type(listener, "(half");
  listener.write_before_prompt("third", model::OutputKind::Error);
  EXPECT_EQ(text(), "first\nsecond\n\n> (list 1 2)\n(1 2)\nthird\n\n> (half");
  EXPECT_EQ(listener.prompt_text(), "(half");
  // Typing goes on where it was.
  type(listener, " x)");
  EXPECT_EQ(listener.prompt_text(), "(half x)");
}

TEST_F(ListenerTest, HistoryStepsBackAndForthAndRestoresTheTypedText) {
  for (const char* input : {"1", "(car 5)", "3"}) type_and_enter(listener, input);  // failures count too
  EXPECT_FALSE(listener.history_forth_p());
  type(listener, "typing");
  // Newest first. The unfinished "typing" is set aside on the first step back and returns as the
  // last step forward.
  for (const char* expected : {"3", "(car 5)", "1"}) {
    ASSERT_TRUE(listener.history_back_p());
    listener.history_back();
    EXPECT_EQ(listener.prompt_text(), expected);
  }
  EXPECT_FALSE(listener.history_back_p());
  try {
    listener.history_back();
    // Reached only if no exception was thrown; without it a silent return would pass.
    ADD_FAILURE() << "no error at the start of the history";
  } catch (const ide::ListenerHistoryError& e) {
    EXPECT_STREQ(e.what(), "There is no past. ");
  }
  for (const char* expected : {"(car 5)", "3", "typing"}) {
    ASSERT_TRUE(listener.history_forth_p());
    QTest::keyClick(&listener, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(listener.prompt_text(), expected);
  }
  try {
    listener.history_forth();
    ADD_FAILURE() << "no error at the end of the history";
  } catch (const ide::ListenerHistoryError& e) {
    EXPECT_STREQ(e.what(), "There is no future. ");
  }
  // A recalled input evaluates like a typed one; equal inputs are recorded again.
  QTest::keyClick(&listener, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(listener.prompt_text(), "3");
  enter(listener);
  EXPECT_TRUE(text().endsWith("> 3\n3\n\n> "));
  // Newest first, with "3" twice because repeats are not merged. "typing" is missing since it was
  // never entered.
  EXPECT_EQ(std::vector<QString>(listener.history().begin(), listener.history().end()),
            (std::vector<QString>{"3", "3", "(car 5)", "1"}));
}

TEST_F(ListenerTest, AnAbortedEvaluationSaysAborted) {
  type_and_enter(listener, "(progn (princ \"before\") (abort) 1)");
  // Output printed before the abort stays, the value 1 is never written, and the usual empty line
  // and prompt follow. The input is recorded in the history all the same.
  EXPECT_EQ(text(), "> (progn (princ \"before\") (abort) 1)\nbefore\nAborted.\n\n> ");
  EXPECT_EQ(color_of(listener, "Aborted."), ide::preference::listener_error_color());
  EXPECT_EQ(listener.history().front(), "(progn (princ \"before\") (abort) 1)");
  type_and_enter(listener, "(+ 2 2)");
  EXPECT_TRUE(text().endsWith("> (+ 2 2)\n4\n\n> "));
}

TEST_F(ListenerTest, DisabledListenerTakesNoInput) {
  listener.disable();
  type(listener, "(+ 1 2)");
  enter(listener);
  EXPECT_EQ(text(), "> ");
  listener.enable();
  type_and_enter(listener, "(+ 1 2)");
  EXPECT_EQ(text(), "> (+ 1 2)\n3\n\n> ");
}

TEST(ListenerLayout, OneListenerPerLanguageWithItsPrompt) {
  model::EmbeddedListenerBackend backend("VX1", "CL-USER");
  ide::ListenerLayout layout(backend);
  ASSERT_EQ(layout.panes().size(), 1);
  ListenerEditor* own = layout.listener();
  EXPECT_EQ(own->editor_language_name(), "VX1");
  EXPECT_EQ(own->toPlainText(), "> ");

  // A language without a pane gets a new one, which becomes the current listener. Its prompt
  // carries the language name, unlike that of the backend's own language.
  ListenerEditor* other = layout.set_language_name("Scheme");
  EXPECT_EQ(layout.listener(), other);
  EXPECT_EQ(other->toPlainText(), "Scheme > ");
  type_and_enter(*other, "(+ 1 2)");
  EXPECT_EQ(other->toPlainText(), "Scheme > (+ 1 2)\n3\n\nScheme > ");
  EXPECT_EQ(own->toPlainText(), "> ");

  EXPECT_EQ(layout.set_language_name("vx1"), own);  // names compare case-insensitively
  // A null name selects the pane of the backend's own language.
  EXPECT_EQ(layout.set_language_name(QString()), own);
  EXPECT_EQ(layout.set_language_name("SCHEME"), other);
  // Still two: the lookups above found existing panes and created none.
  EXPECT_EQ(layout.panes().size(), 2);

  layout.reinit();
  // No event loop runs here, so widgets given to deleteLater() would linger; this carries out
  // their deletion now. Afterwards the layout is asked for its listener again, as own and other
  // may no longer exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(layout.panes().size(), 1);
  EXPECT_EQ(layout.listener()->editor_language_name(), "VX1");
  EXPECT_EQ(layout.listener()->toPlainText(), "> ");
}

}  // namespace
