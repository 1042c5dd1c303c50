// The visited history on its own, without a window: recording, stepping over nodes that are gone,
// and paused recording while a stepped-to node is shown.
#include <gtest/gtest.h>

#include <set>

#include "ide/visited_history.h"

namespace {

TEST(VisitedHistory, StepsOverGoneNodesAndANewVisitEndsTheFuture) {
  ide::VisitedHistory h;
  EXPECT_FALSE(h.note(""));
  for (const char* node : {"a", "b", "b", "c", "d"}) h.note(node);
  EXPECT_EQ(h.past(), (std::deque<QString>{"c", "b", "a"})) << "the same node twice in a row is one visit";
  std::set<QString> gone = {"c"};
  auto is_gone = [&](const QString& n) { return gone.count(n) > 0; };
  EXPECT_EQ(h.step(true, is_gone), QString("b"));
  EXPECT_EQ(h.future(), (std::deque<QString>{"d"}));
  EXPECT_EQ(h.past(), (std::deque<QString>{"a"})) << "c is dropped";
  gone = {"a"};
  EXPECT_EQ(h.step(true, is_gone), std::nullopt);
  EXPECT_EQ(h.node(), "b") << "nothing older exists: the present node stays";
  EXPECT_TRUE(h.past().empty());

  h.set_recording(false);
  EXPECT_FALSE(h.note("e")) << "showing a stepped-to node records nothing";
  h.set_recording(true);
  EXPECT_TRUE(h.note("e"));
  EXPECT_TRUE(h.future().empty());
  h.clear("e");
  EXPECT_TRUE(h.past().empty() && h.future().empty());
  EXPECT_EQ(h.node(), "e");
}

}  // namespace
