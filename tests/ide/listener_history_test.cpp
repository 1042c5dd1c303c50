// The listener's inputs kept across runs: typed into the real main window, found again with the
// Previous Expression key (Ctrl+Up) in the next window, bounded, and a damaged history file kept
// aside instead of lost.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "ide/ide_interface.h"
#include "ide/listener_editor.h"
#include "ide/listener_history_file.h"
#include "listener_support.h"
#include "model/embedded_listener_backend.h"
#include "shell/paths.h"

namespace fs = std::filesystem;

namespace {

class ListenerHistory : public ::testing::Test {
 protected:
  ListenerHistory() {
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(fs::path(file.string() + ".damaged"), ec);
  }
  std::unique_ptr<ide::IdeInterface> window() {
    return std::make_unique<ide::IdeInterface>(backend, ide::CourseSummary{"VX1", 1, "One"});
  }
  const fs::path file = shell::app_data_path(shell::Path::relative("listener-history.lisp")).to_local();
  model::EmbeddedListenerBackend backend{"VX1", "CL-USER"};
};

TEST_F(ListenerHistory, InputsOfOneRunAreTheHistoryOfTheNext) {
  {
    auto w = window();
    ide_testing::type_and_enter(*w->listener(), "(+ 1 2)");
    ide_testing::type_and_enter(*w->listener(), "(list \"čárka\" 'háček)");
  }
  auto w = window();
  ide::ListenerEditor* l = w->listener();
  ASSERT_EQ(l->history().size(), 2u);
  QTest::keyClick(l, Qt::Key_Up, Qt::ControlModifier);  // "Previous Expression"
  EXPECT_EQ(l->prompt_text(), QString::fromUtf8("(list \"čárka\" 'háček)"));
  QTest::keyClick(l, Qt::Key_Up, Qt::ControlModifier);  // "Previous Expression"
  EXPECT_EQ(l->prompt_text(), "(+ 1 2)");
}

// Two windows on one home: each writes the history file after every input; the one closed last
// used to overwrite the other's inputs with its own older copy.
TEST_F(ListenerHistory, TwoWindowsOnOneHomeKeepEachOthersInputsNewestFirst) {
  {
    ide::ListenerHistoryFile seed(file);
    for (int i = 0; i < ide::kListenerHistoryLimit; ++i) seed.add(QString("(old %1)").arg(i));
  }
  {
    auto first = window();
    auto second = window();  // both read the history before either typed
    ide_testing::type_and_enter(*first->listener(), "(first 1)");
    ide_testing::type_and_enter(*second->listener(), "(second 1)");
    ide_testing::type_and_enter(*first->listener(), "(first 2)");
  }
  const ide::ListenerHistoryFile after(file);
  ASSERT_EQ(after.entries().size(), ide::kListenerHistoryLimit) << "the limit is kept";
  EXPECT_EQ(after.entries().mid(0, 4),
            (QStringList{"(first 2)", "(second 1)", "(first 1)", QString("(old %1)").arg(ide::kListenerHistoryLimit - 1)}));
  // A new window steps back through both windows' inputs.
  auto w = window();
  ide::ListenerEditor* l = w->listener();
  QTest::keyClick(l, Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(l, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(l->prompt_text(), "(second 1)");
}

TEST_F(ListenerHistory, TheFileKeepsTheNewestInputsOnly) {
  ide::ListenerHistoryFile history(file);
  for (int i = 0; i < ide::kListenerHistoryLimit + 5; ++i) history.add(QString("(id %1)").arg(i));
  const ide::ListenerHistoryFile again(file);
  ASSERT_EQ(again.entries().size(), ide::kListenerHistoryLimit);
  EXPECT_EQ(again.entries().front(), QString("(id %1)").arg(ide::kListenerHistoryLimit + 4));
  EXPECT_EQ(again.entries().back(), "(id 5)");
}

TEST_F(ListenerHistory, ADamagedFileIsKeptAsideAndTheHistoryStartsEmpty) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "(\"(+ 1 2)\" #.(evil))";
  const ide::ListenerHistoryFile history(file);
  EXPECT_TRUE(history.entries().isEmpty());
  EXPECT_TRUE(fs::exists(fs::path(file.string() + ".damaged")));
}

}  // namespace
