#pragma once
// The document of one open course file, apart from any widget: the file and its metadata, its
// text (kept by the view that shows it, or by the document itself when none does), the automatic
// save once the save interval after the first change since the last save, the save under a new
// name when another program changed the file since this program last read or wrote it, loading
// the file again when it changed on disk, and why the file is read-only or cannot be evaluated.
// A code editor is a view of one; the document works without one.
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "model/course_files.h"
#include "model/listener_backend.h"

namespace ide {

constexpr int kSaveIntervalMs = 15000;  // *SAVE-INTERVAL* (15 s)

// How a file was when the program last read or wrote it. Any difference at all (time earlier or
// later, size, content) means that another program changed it: an unpacked archive, `cp -p` or
// a sync client set an older time as easily as a newer one.
struct DiskStamp {
  bool exists = false;
  std::filesystem::file_time_type time{};
  std::uintmax_t size = 0;
  std::size_t content_hash = 0;
  bool operator==(const DiskStamp&) const = default;

  static DiskStamp of(const std::filesystem::path& file);
};

// What a document needs from the widget that shows its text.
class DocumentView {
 public:
  virtual ~DocumentView() = default;
  // The text as shown now, UTF-8.
  virtual std::string document_text() const = 0;
  // Shows the text just read from the file: no change, no undo step.
  virtual void show_loaded_text(const std::string& text) = 0;
};

class CourseDocument : public QObject {
  Q_OBJECT

 public:
  explicit CourseDocument(model::ListenerBackend& backend, QObject* parent = nullptr);
  // No text is lost: a document destroyed with unsaved changes saves them.
  ~CourseDocument() override;

  // The view that shows and holds the text; none: the document keeps the text itself.
  void set_view(DocumentView* view);

  // CODE-EDITOR-FILE: setting it loads the file (when it exists) and updates the read-only state.
  const QString& file() const { return file_; }
  void set_file(const QString& path);
  // CODE-EDITOR-FILE-METADATA: setting it updates the read-only state and counts as a change.
  const model::FileMetadata& metadata() const { return metadata_; }
  void set_metadata(const model::FileMetadata& metadata);

  std::string text() const;
  // Replaces the whole text as an edit would (a document without a view is edited this way).
  void set_text(const std::string& text);
  // The view's text changed (the change callback): starts the save timer at the first change.
  void note_change();

  bool changed_p() const { return changed_; }
  bool save_timer_active_p() const { return save_timer_.isActive(); }
  int save_interval_ms() const { return save_timer_.interval(); }
  int save_timer_remaining_ms() const { return save_timer_.remainingTime(); }
  void set_save_interval_ms(int ms) { save_timer_.setInterval(ms); }  // tests shorten it
  // CODE-EDITOR-SAVE: saves now if there are unsaved changes; false when that save failed.
  bool save();
  // True after a save failed until one succeeds.
  bool save_failed_p() const { return save_failed_; }

  model::ReadOnlyReason read_only_reason() const { return read_only_reason_; }
  bool read_only_p() const { return read_only_reason_ != model::ReadOnlyReason::None; }
  model::CannotCompileReason cannot_compile_reason() const { return cannot_compile_reason_; }
  // EDITOR-LANGUAGE-NAME: the metadata's language, else the course's own.
  std::string language_name() const;
  bool cannot_analyze_syntax_p() const;

  // Whether a file name is held by another document: a save under a new name never takes it.
  void set_name_taken(std::function<bool(const QString&)> taken) { name_taken_ = std::move(taken); }

  // Whether the file on disk differs in any way from when this program last read or wrote it
  // (a file that is gone is no change: there is nothing left to protect).
  bool changed_on_disk_p() const;
  // Loads the file again when another program changed it and the document has no unsaved change;
  // true when it did.
  bool reload_if_changed_on_disk();

 Q_SIGNALS:
  // The first change since the last save (EDIT-CALLBACK).
  void edited();
  // A save succeeded.
  void saved();
  // The text was read from the file again.
  void reloaded();
  // The read-only and evaluability reasons were worked out again.
  void state_changed();
  // The document now names another file (its work was saved under a new name).
  void file_renamed(const QString& file);

 private:
  void load_file(const QString& path);
  void update_enabled_state();
  void do_save();

  model::ListenerBackend& backend_;
  DocumentView* view_ = nullptr;
  std::string own_text_;  // the text while no view holds it
  QString file_;
  model::FileMetadata metadata_;
  QTimer save_timer_;
  bool changed_ = false;
  bool loading_ = false;
  bool save_failed_ = false;
  bool not_utf8_ = false;    // the file is not UTF-8: read-only, so that no byte of it changes
  bool unreadable_ = false;  // the file could not be read: read-only, never saved over
  std::optional<DiskStamp> on_disk_;  // when the program last read or wrote the file
  std::function<bool(const QString&)> name_taken_;
  model::ReadOnlyReason read_only_reason_ = model::ReadOnlyReason::None;
  model::CannotCompileReason cannot_compile_reason_ = model::CannotCompileReason::None;
};

}  // namespace ide
