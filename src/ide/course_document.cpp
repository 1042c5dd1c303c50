#include "ide/course_document.h"

#include <QFileInfo>
#include <fstream>
#include <algorithm>
#include <string_view>
#include <system_error>

#include "shell/lisp_data.h"
#include "shell/user_warning.h"

namespace ide {
namespace fs = std::filesystem;

namespace {

// UTILS::UNIQUE-FILE-NAME without a suffix: "name-1.type", "name-2.type", ... next to the file.
// A name that another document holds (its file deleted meanwhile) is taken too.
fs::path unique_file_name(const fs::path& file, const std::function<bool(const QString&)>& taken) {
  const fs::path dir = file.parent_path();
  const std::string stem = file.stem().string();
  const std::string ext = file.extension().string();
  for (int n = 1;; ++n) {
    fs::path candidate = dir / (stem + "-" + std::to_string(n) + ext);
    std::error_code ec;
    if (!fs::exists(candidate, ec) && !ec && !(taken && taken(QString::fromStdString(candidate.string()))))
      return candidate;
  }
}

}  // namespace

DiskStamp DiskStamp::of(const fs::path& file) {
  DiskStamp stamp;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) return stamp;
  stamp.exists = true;
  stamp.time = fs::last_write_time(file, ec);
  if (fs::is_regular_file(status)) {
    stamp.size = fs::file_size(file, ec);
    std::string bytes(ec ? 0 : stamp.size, '\0');
    std::ifstream in(file, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    stamp.content_hash = std::hash<std::string_view>()(bytes);
  }
  return stamp;
}

CourseDocument::CourseDocument(model::ListenerBackend& backend, QObject* parent) : QObject(parent), backend_(backend) {
  save_timer_.setSingleShot(true);
  save_timer_.setInterval(kSaveIntervalMs);
  connect(&save_timer_, &QTimer::timeout, this, [this] { do_save(); });
}

CourseDocument::~CourseDocument() {
  if (changed_ && !file_.isEmpty()) do_save();
}

void CourseDocument::set_view(DocumentView* view) {
  if (!view && view_) own_text_ = view_->document_text();  // the text outlives its view
  if (view) own_text_.clear();
  view_ = view;
}

std::string CourseDocument::text() const { return view_ ? view_->document_text() : own_text_; }

void CourseDocument::set_text(const std::string& text) {
  if (read_only_p()) return;
  if (view_) {
    // A view shows it as loaded text; the edit is this call.
    loading_ = true;
    view_->show_loaded_text(text);
    loading_ = false;
  } else {
    own_text_ = text;
  }
  note_change();
}

// ---- file and metadata ----

void CourseDocument::set_file(const QString& path) {
  file_ = path;
  on_disk_.reset();
  if (!path.isEmpty() && QFileInfo::exists(path)) load_file(path);
  else if (!path.isEmpty()) on_disk_ = DiskStamp::of(path.toStdString());  // absent: a file made meanwhile is not ours
  update_enabled_state();
}

void CourseDocument::load_file(const QString& path) {
  loading_ = true;
  // Taken before the read: a change made during the read then counts as a change on disk.
  const DiskStamp before = DiskStamp::of(path.toStdString());
  model::SourceFile source;
  try {
    source = backend_.read_source_file(path.toStdString());
  } catch (const std::exception& e) {
    loading_ = false;
    changed_ = false;
    unreadable_ = true;  // an empty text saved over the file would destroy it
    utils::user_warn("Could not read " + QFileInfo(path).fileName().toStdString() + ". " + e.what() +
                     " It is opened read-only, so that nothing is saved over it. ");
    return;
  }
  unreadable_ = false;
  if (view_) view_->show_loaded_text(source.text);
  else own_text_ = source.text;
  metadata_ = source.metadata;
  not_utf8_ = source.not_utf8;
  if (not_utf8_)
    utils::user_warn("The file " + QFileInfo(path).fileName().toStdString() +
                     " is not UTF-8 text. It is opened read-only, so that none of its bytes change. ");
  else if (model::file_write_protected_p(path.toStdString()))
    utils::user_warn("The file " + QFileInfo(path).fileName().toStdString() +
                     " is write-protected. It is opened read-only. ");
  on_disk_ = before;
  changed_ = false;
  loading_ = false;
  save_failed_ = false;
}

void CourseDocument::set_metadata(const model::FileMetadata& metadata) {
  metadata_ = metadata;
  update_enabled_state();
  // Counts as a change, so that the metadata line is written at the next save.
  QMetaObject::invokeMethod(this, [this] { note_change(); }, Qt::QueuedConnection);
}

void CourseDocument::update_enabled_state() {
  if (file_.isEmpty()) {
    read_only_reason_ = model::ReadOnlyReason::None;
    cannot_compile_reason_ = model::CannotCompileReason::None;
  } else {
    read_only_reason_ = not_utf8_     ? model::ReadOnlyReason::Encoding
                        : unreadable_ ? model::ReadOnlyReason::Unreadable
                                      : backend_.file_read_only_p(file_.toStdString(), metadata_);
    if (read_only_reason_ == model::ReadOnlyReason::None && model::file_write_protected_p(file_.toStdString()))
      read_only_reason_ = model::ReadOnlyReason::WriteProtected;
    cannot_compile_reason_ = backend_.file_cannot_compile_p(file_.toStdString(), metadata_);
  }
  Q_EMIT state_changed();
}

std::string CourseDocument::language_name() const {
  return metadata_.language_name.empty() ? backend_.course_language_name() : metadata_.language_name;
}

bool CourseDocument::cannot_analyze_syntax_p() const { return !backend_.course_language_p(language_name()); }

// ---- change and saving ----

void CourseDocument::note_change() {
  if (loading_ || file_.isEmpty() || read_only_p()) return;
  if (changed_) {
    // After a failed save the next change tries again (after the save delay).
    if (save_failed_ && !save_timer_.isActive()) save_timer_.start();
    return;
  }
  save_timer_.start();  // once, after the first change: later changes do not postpone it
  changed_ = true;
  backend_.source_changed(file_.toStdString());
  Q_EMIT edited();
}

bool CourseDocument::save() {
  if (changed_) do_save();
  return !changed_;
}

bool CourseDocument::changed_on_disk_p() const {
  if (file_.isEmpty() || !on_disk_) return false;
  // A different time or size tells without reading the file; only an equal one needs its bytes.
  std::error_code ec;
  const fs::path path = file_.toStdString();
  if (!fs::exists(path, ec)) return false;
  if (on_disk_->exists && fs::is_regular_file(path, ec) &&
      (fs::last_write_time(path, ec) != on_disk_->time || fs::file_size(path, ec) != on_disk_->size))
    return true;
  return DiskStamp::of(path) != *on_disk_;
}

void CourseDocument::do_save() {
  if (!changed_) return;
  if (file_.isEmpty()) {
    utils::user_warn("File of Code Editor is NIL. ");
    return;
  }
  fs::path target = file_.toStdString();
  bool renamed = false;
  if (changed_on_disk_p()) {
    // Another program changed the file since this one read or wrote it: it is never overwritten.
    target = unique_file_name(target, name_taken_);
    renamed = true;
  }
  // Told after the save: the text is on disk before a message box waits for the student.
  const std::string renamed_warning =
      "File " + shell::LispData::string(fs::path(file_.toStdString()).filename().string()).print() + " changed on disk. Saving under new name.";
  try {
    backend_.save_source_file(target.string(), text(), metadata_);
  } catch (const std::exception& e) {
    // The text stays, marked unsaved; the next change or evaluation tries again.
    save_timer_.stop();
    if (renamed && !save_failed_) utils::user_warn(renamed_warning);
    if (!save_failed_) {
      save_failed_ = true;
      utils::user_warn("Could not save " + target.filename().string() + ". " + e.what() +
                       " The text stays in the editor and saving is tried again at the next change or evaluation. ");
    }
    return;
  }
  save_timer_.stop();
  changed_ = false;
  save_failed_ = false;
  on_disk_ = DiskStamp::of(target);
  if (renamed) {
    std::error_code ec;
    const fs::path truename = fs::canonical(target, ec);
    file_ = QString::fromStdString((ec ? target : truename).string());
    utils::user_warn(renamed_warning);
  }
  Q_EMIT saved();
  if (renamed) Q_EMIT file_renamed(file_);
}

bool CourseDocument::reload_if_changed_on_disk() {
  if (changed_ || !QFileInfo(file_).isFile() || !changed_on_disk_p()) return false;
  load_file(file_);
  update_enabled_state();
  Q_EMIT reloaded();
  return true;
}

}  // namespace ide
