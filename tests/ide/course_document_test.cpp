// The document of a course file without any editor widget, with the real Lisp system and the
// course layer's reading and saving: the automatic save, the new-name save after any change on
// disk (a later or an earlier time, another size, other bytes of the same size and time), loading
// a changed file again, and the read-only reasons that keep a file's bytes.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <chrono>
#include <filesystem>
#include <functional>

#include "editor_support.h"
#include "ide/course_document.h"

namespace {

using ide::CourseDocument;
using namespace ide_testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Takes a document through reading, editing and saving against real files in a temporary directory
// and compares the bytes on disk. Typically a test writes a file with this metadata line, set_file
// reads it, set_text marks a change and starts the save timer, and the timer, save() or the
// destructor writes the text back. The document compares the file with what it last read or wrote:
// a difference sends the save to a name with -1, and a reload is refused while there are unsaved
// changes.
const QByteArray kMetadataLine = "#| varnix-plist: (:YEAR 2025 :COURSE \"VX1\" :LECTURE 3 :LOADP T) |#\n";

// gtest makes a new fixture for each test, so the directory, backend and warnings are not shared
// between tests. Documents are locals of the test bodies and are destroyed before the fixture, so
// a save from a destructor still finds the directory.
class CourseDocumentTest : public ::testing::Test {
 protected:
  QString file(const QString& name, const QByteArray& body) {
    return write_file(dir.filePath(name), kMetadataLine + body);
  }
  QTemporaryDir dir;
  RecordingBackend backend;
  Warnings warnings;
};

TEST_F(CourseDocumentTest, LoadsEditsAndSavesOnceTheIntervalAfterTheFirstChangeWithoutAView) {
  QString path = file("seznamy.lisp", "(defun f (x) x)\n");
  {
    // The inner block ends the document's life before the last checks, so that what its destructor
    // saved can be read from disk.
    CourseDocument doc(backend);
    QSignalSpy edited(&doc, &CourseDocument::edited);
    doc.set_file(path);
    EXPECT_EQ(doc.text(), "(defun f (x) x)\n") << "the metadata line is no part of the text";
    EXPECT_EQ(doc.metadata().lecture, 3);
    EXPECT_FALSE(doc.changed_p());
    EXPECT_EQ(doc.save_interval_ms(), ide::kSaveIntervalMs);

    doc.set_save_interval_ms(400);
    doc.set_text("(defun f (x) (1+ x))\n");
    QTest::qWait(250);
    doc.set_text("(defun f (x) (+ x 2))\n");
    EXPECT_EQ(edited.count(), 1) << "only the first change since the last save is told";
    EXPECT_EQ(backend.changes, 1);
    // The save was due 400 ms after the first change and about 250 ms have passed, so about 150 ms
    // remain. A timer started again by the second change would show nearly 400.
    EXPECT_LT(doc.save_timer_remaining_ms(), 300) << "a later change does not postpone the save";
    EXPECT_EQ(read_file(path), kMetadataLine + "(defun f (x) x)\n") << "not saved before the interval";
    ASSERT_TRUE(wait_until([&] { return !doc.changed_p(); }));
    EXPECT_EQ(read_file(path), kMetadataLine + "(defun f (x) (+ x 2))\n");

    doc.set_text("(unsaved)\n");
  }
  EXPECT_EQ(read_file(path), kMetadataLine + "(unsaved)\n") << "a document destroyed with changes saves them";
  EXPECT_TRUE(warnings.texts.empty());
}

// What another program does to the file after the document read it, starting from the file's
// write time then.
struct DiskChange {
  const char* name;
  std::function<void(const QString& path, fs::file_time_type read_at)> change;
  bool counts;  // the student's text must go to a new name
};

TEST_F(CourseDocumentTest, AnyChangeOnDiskSinceTheLastReadSendsTheAutosaveToANewName) {
  const QByteArray ours = "(defun moje () 1)\n";
  // In the first two rows the other program's text is as long as ours (cizi for moje, 2 for 1), so
  // the size gives nothing away and only the time and the bytes differ. The third adds three bytes
  // and puts the time back; the fourth changes a single letter.
  const std::vector<DiskChange> cases = {
      {"a newer time",
       [](const QString& p, fs::file_time_type t) {
         write_file(p, kMetadataLine + "(defun cizi () 2)\n");
         // Writing sets the file's time to now, so the wanted time must be set after it.
         fs::last_write_time(p.toStdString(), t + 5s);
       },
       true},
      {"an older time (unpacked archive, cp -p, rsync -t)",
       [](const QString& p, fs::file_time_type t) {
         write_file(p, kMetadataLine + "(defun cizi () 2)\n");
         fs::last_write_time(p.toStdString(), t - 24h);
       },
       true},
      {"the same time, another size",
       [](const QString& p, fs::file_time_type t) {
         write_file(p, kMetadataLine + "(defun cizi () 2222)\n");
         fs::last_write_time(p.toStdString(), t);
       },
       true},
      {"the same size and time, other bytes",
       [](const QString& p, fs::file_time_type t) {
         write_file(p, kMetadataLine + "(defun mojj () 1)\n");
         fs::last_write_time(p.toStdString(), t);
       },
       true},
      {"the same bytes written again with the same time", [](const QString& p, fs::file_time_type t) {
         write_file(p, kMetadataLine + "(defun moje () 1)\n");
         fs::last_write_time(p.toStdString(), t);
       },
       false},
      {"unchanged", [](const QString&, fs::file_time_type) {}, false},
  };
  int round = 0;
  for (const DiskChange& c : cases) {
    SCOPED_TRACE(c.name);
    warnings.texts.clear();
    // Each row has a file of its own, since a práce1-1.lisp left by one row would otherwise be in
    // the way of the next.
    const QString name = QString("práce%1.lisp").arg(++round);
    const QString path = file(name, ours);
    // The file's time lies in the past, as a file unpacked earlier has it.
    fs::last_write_time(path.toStdString(), fs::file_time_type::clock::now() - 1h);
    CourseDocument doc(backend);
    QSignalSpy renamed(&doc, &CourseDocument::file_renamed);
    doc.set_file(path);
    doc.set_save_interval_ms(50);
    doc.set_text(";; řešení\n" + ours.toStdString());
    // Nothing since set_text has run the event loop, so the 50 ms save timer cannot fire before
    // the file is changed.
    c.change(path, fs::last_write_time(path.toStdString()));
    const QByteArray theirs = read_file(path);
    ASSERT_TRUE(wait_until([&] { return !doc.changed_p(); })) << "the automatic save ran";

    const QString second = QFileInfo(dir.filePath(QString("práce%1-1.lisp").arg(round))).absoluteFilePath();
    if (c.counts) {
      EXPECT_EQ(read_file(path), theirs) << "the other program's file is untouched, byte for byte";
      EXPECT_EQ(read_file(second), kMetadataLine + ";; řešení\n" + ours);
      EXPECT_EQ(doc.file(), QFileInfo(second).canonicalFilePath()) << "the document now names the new file";
      EXPECT_EQ(renamed.count(), 1);
      ASSERT_EQ(warnings.texts.size(), 1u);
      EXPECT_EQ(warnings.texts[0], "File \"" + name.toStdString() + "\" changed on disk. Saving under new name.");
    } else {
      EXPECT_EQ(read_file(path), kMetadataLine + ";; řešení\n" + ours);
      EXPECT_FALSE(QFileInfo::exists(second));
      EXPECT_EQ(doc.file(), path);
      EXPECT_TRUE(warnings.texts.empty());
    }
  }
}

TEST_F(CourseDocumentTest, ASaveRecordsTheFileSoOnlyALaterChangeCounts) {
  const QString path = file("a.lisp", "(a)\n");
  CourseDocument doc(backend);
  doc.set_file(path);
  doc.set_text("(b)\n");
  ASSERT_TRUE(doc.save());
  // Saving must renew the record of the file. If it still held the state read at first, the second
  // save below would see a change and go to a-1.lisp.
  EXPECT_FALSE(doc.changed_on_disk_p()) << "our own save is no change on disk";
  doc.set_text("(c)\n");
  ASSERT_TRUE(doc.save());
  EXPECT_EQ(doc.file(), path);
  EXPECT_EQ(read_file(path), kMetadataLine + "(c)\n");

  // A file deleted meanwhile holds nothing to protect: the save makes it again.
  QFile::remove(path);
  EXPECT_FALSE(doc.changed_on_disk_p());
  doc.set_text("(d)\n");
  ASSERT_TRUE(doc.save());
  EXPECT_EQ(read_file(path), kMetadataLine + "(d)\n");
  EXPECT_TRUE(warnings.texts.empty());
}

TEST_F(CourseDocumentTest, AFileMadeByAnotherProgramUnderANewDocumentsNameIsNotOverwritten) {
  const QString path = dir.filePath("nový.lisp");
  CourseDocument doc(backend);
  // The document remembers that there was no file, so one that appears before the first save
  // counts as a change on disk.
  doc.set_file(path);  // no such file yet
  doc.set_text("(moje)\n");
  write_file(path, "(cizí)\n");
  ASSERT_TRUE(doc.save());
  EXPECT_EQ(read_file(path), "(cizí)\n");
  EXPECT_EQ(QFileInfo(doc.file()).fileName(), "nový-1.lisp");
  // The test sets no metadata for the new file, so only the closing |# of that line and the text
  // after it are compared.
  EXPECT_TRUE(read_file(doc.file()).endsWith("|#\n(moje)\n"));
}

TEST_F(CourseDocumentTest, AFileChangedOnDiskIsLoadedAgainOnlyWithoutUnsavedChanges) {
  const QString path = file("a.lisp", "(a)\n");
  CourseDocument doc(backend);
  QSignalSpy reloaded(&doc, &CourseDocument::reloaded);
  doc.set_file(path);
  EXPECT_FALSE(doc.reload_if_changed_on_disk()) << "nothing changed";
  const fs::file_time_type read_at = fs::last_write_time(path.toStdString());
  // (b) is as long as (a), and the time is then put back, so a check for a newer time or another
  // size would miss this change.
  write_file(path, kMetadataLine + "(b)\n");
  fs::last_write_time(path.toStdString(), read_at - 1h);  // an older copy put back
  ASSERT_TRUE(doc.reload_if_changed_on_disk());
  EXPECT_EQ(doc.text(), "(b)\n");
  EXPECT_FALSE(doc.changed_p());
  EXPECT_EQ(reloaded.count(), 1);

  doc.set_text("(mine)\n");
  write_file(path, kMetadataLine + "(c)\n");
  EXPECT_FALSE(doc.reload_if_changed_on_disk()) << "the student's unsaved text is never replaced";
  EXPECT_EQ(doc.text(), "(mine)\n");
}

TEST_F(CourseDocumentTest, ReadOnlyReasonsRefuseEditsAndKeepTheBytes) {
  backend.read_only["other.lisp"] = model::ReadOnlyReason::Course;
  struct Case {
    const char* name;
    QByteArray bytes;
    model::ReadOnlyReason reason;
    const char* warning;  // the opening warning of the document itself, if any
  };
  // The byte F8 occurs in no valid UTF-8 text, which makes the second file an encoding case. For
  // the first row nullptr leaves the warnings unchecked.
  const std::vector<Case> cases = {
      {"other.lisp", kMetadataLine + "(a)\n", model::ReadOnlyReason::Course, nullptr},
      {"latin2.lisp", kMetadataLine + "(p\xF8\xEDklad)\n", model::ReadOnlyReason::Encoding,
       "The file latin2.lisp is not UTF-8 text. It is opened read-only, so that none of its bytes change. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    warnings.texts.clear();
    const QString path = write_file(dir.filePath(c.name), c.bytes);
    CourseDocument doc(backend);
    QSignalSpy state(&doc, &CourseDocument::state_changed);
    doc.set_file(path);
    EXPECT_EQ(doc.read_only_reason(), c.reason);
    EXPECT_GE(state.count(), 1) << "a view learns the reason";
    doc.set_text("(changed)\n");
    EXPECT_FALSE(doc.changed_p());
    EXPECT_FALSE(doc.save_timer_active_p());
    // The refused edit left no change pending, and save() still gives true, so true does not mean
    // that the file was written.
    EXPECT_TRUE(doc.save());
    EXPECT_EQ(read_file(path), c.bytes);
    if (c.warning) {
      ASSERT_EQ(warnings.texts.size(), 1u);
      EXPECT_EQ(warnings.texts[0], c.warning);
    }
  }
}

}  // namespace
