// Shortcut files in the mirror's "shortcuts/" folder applied to the real main window's commands:
// valid forms bind their keys, bad ones are skipped with their file and line and change nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QSettings>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "ide/ide_interface.h"
#include "ide/keyboard_shortcuts.h"
#include "model/embedded_listener_backend.h"
#include "shell/paths.h"
#include "shell/preferences.h"

namespace fs = std::filesystem;

namespace {

class KeyboardShortcuts : public ::testing::Test {
 protected:
  KeyboardShortcuts() {
    QSettings(QString::fromStdString(shell::preferences_file(shell::product_path(shell::kProduct))),
              QSettings::IniFormat)
        .clear();
    // With an error code remove_all does not throw, and a folder that is not there is no error. It
    // is removed before and after each test, so no shortcut file is carried over.
    std::error_code ec;
    fs::remove_all(directory, ec);
  }
  ~KeyboardShortcuts() override {
    std::error_code ec;
    fs::remove_all(directory, ec);
  }
  void write(const std::string& name, const std::string& text) {
    // The constructor removed the folder, so the first write creates it again; for later writes
    // this does nothing.
    fs::create_directories(directory);
    std::ofstream(directory / name, std::ios::binary) << text;
  }
  // The command must exist, since its action is used without a check.
  QKeySequence keys(const char* command) const { return window.action(command)->shortcut(); }

  const fs::path directory = shell::local_sync_path(shell::Path::relative("shortcuts/")).to_local();
  // Declared before the window, which is built on it, and therefore destroyed after it.
  model::EmbeddedListenerBackend backend{"VX1", "CL-USER"};
  ide::IdeInterface window{backend, ide::CourseSummary{"VX1", 1, "One"}};
};

TEST_F(KeyboardShortcuts, ValidFormsBindAndBadOnesAreSkippedWithTheirPlace) {
  const QKeySequence find_next_before = keys("Find Next");
  write("1-mine.lisp",
        ";; Mine\n"
        "(\"Evaluate Expression\" \"Ctrl+E\")\n"
        "(\"No Such Command\" \"Ctrl+K\")\n"
        "(\"Find Next\" \"Ctrl+Frobnicate\")\n"
        "(\"Exit\" \"Ctrl+#.(evil)\" \n"
        "()\n"
        "(\"Evaluate All Expressions\" \"Ctrl+X, Ctrl+E\" :GLOBAL)\n");
  write("2-more.lisp", "(\"Settings...\" \"Ctrl+,\" :LOCAL)\n(\"Settings...\" \"F12\")\n");
  write("notes.txt", "(\"Exit\" \"F1\")\n");  // not a shortcut file

  const ide::ShortcutLoad load = ide::load_keyboard_shortcuts(window);
  EXPECT_EQ(load.applied, 3);
  EXPECT_EQ(keys("Evaluate Expression"), QKeySequence("Ctrl+E"));
  EXPECT_EQ(keys("Evaluate All Expressions"), QKeySequence("Ctrl+X, Ctrl+E"));
  EXPECT_EQ(keys("Settings..."), QKeySequence("F12"));
  EXPECT_EQ(keys("Find Next"), find_next_before);  // the bad key changed nothing
  EXPECT_NE(keys("Exit"), QKeySequence("F1"));
  // An ASSERT, because the checks below index the list. Messages come file by file and in line
  // order.
  ASSERT_EQ(load.skipped.size(), 4u);
  EXPECT_EQ(load.skipped[0], "1-mine.lisp:3: no command is named \"No Such Command\"");
  EXPECT_EQ(load.skipped[1], "1-mine.lisp:4: not a key sequence: \"Ctrl+Frobnicate\"");
  // rfind with position 0 tests for a prefix; the rest of the reader's message is left open.
  EXPECT_EQ(load.skipped[2].rfind("1-mine.lisp:5: ", 0), 0u) << load.skipped[2];
  EXPECT_EQ(load.skipped[3], "2-more.lisp:1: the only scope is :GLOBAL, not :LOCAL");
}

TEST_F(KeyboardShortcuts, AMissingFolderIsCreatedAndAnEmptyOneLoadsNothing) {
  // Makes sure that the folder found afterwards was created by the load.
  EXPECT_FALSE(fs::exists(directory));
  const ide::ShortcutLoad load = ide::load_keyboard_shortcuts(window);
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_EQ(load.applied, 0);
  EXPECT_TRUE(load.skipped.empty());
}

}  // namespace
