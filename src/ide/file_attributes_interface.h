#pragma once
// FILE-ATTRIBUTES-INTERFACE: a course file's course and lecture, language, "Automatic load" and
// dependencies, edited as the file's read-only reason allows. "Set to current" takes a file of
// another course (or of none) into the current one. Saving refuses a dependency circle and asks
// before saving dependencies that cannot be met now.
#include <QDialog>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/course_files.h"
#include "ide/varnix_interface.h"
#include "model/file_attributes.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ide {

// FAI-PROBLEM-MESSAGE and FAI-PROBLEMS-MESSAGE (for a non-empty list).
QString fai_problem_message(const model::DependencyProblem& problem);
QString fai_problems_message(const std::vector<model::DependencyProblem>& problems);

class FileAttributesInterface : public QDialog, public VarnixInterface {
  Q_OBJECT

 public:
  enum class DependsOnChoice { Previous, None, Other };

  FileAttributesInterface(const QString& file, const model::FileMetadata& metadata, model::ReadOnlyReason read_only,
                          QWidget* parent = nullptr);

  const QString& fai_file() const { return file_; }
  bool curr_course_p() const { return curr_course_p_; }
  const QStringList& fai_file_depends_on_list() const { return depends_on_list_; }

  QLineEdit* year_pane() const { return year_; }
  QLineEdit* course_pane() const { return course_; }
  QPushButton* set_to_current_button() const { return set_to_current_; }
  QComboBox* lecture_pane() const { return lecture_; }
  QComboBox* language_pane() const { return language_; }
  QRadioButton* depends_on_button(DependsOnChoice choice) const;
  QLineEdit* depends_on_pane() const { return depends_on_text_; }
  QPushButton* depends_on_button() const { return choose_; }
  QCheckBox* auto_load_checkbox() const { return auto_load_; }
  QPushButton* save_button() const { return save_; }
  QPushButton* cancel_button() const { return cancel_; }

  // FAI-FILE-METADATA as fields, and the metadata the dialog returned with Save.
  model::FileAttributes fai_file_attributes() const;
  const std::optional<model::FileMetadata>& result() const { return result_; }

 private:
  void fai_set_course(bool current, std::optional<long long> lecture);
  void fai_update_enabled();
  void set_depends_on(const QStringList& names);
  void fai_change();
  void fai_set_to_current_course();
  void fai_dob_callback();
  void fai_choose_dependees();
  void fai_exit_with_metadata();
  std::optional<long long> selected_lecture() const;
  DependsOnChoice depends_on_choice() const;
  void message(const QString& text);

  QString file_;
  model::FileAttributes original_;
  std::optional<model::CourseInfo> course_info_;
  model::ReadOnlyReason read_only_;
  bool curr_course_p_ = false;
  QStringList depends_on_list_;  // FAI-FILE-DEPENDS-ON-LIST
  std::optional<model::FileMetadata> result_;

  QLabel* icon_ = nullptr;
  QLabel* title_ = nullptr;
  QLineEdit* year_ = nullptr;
  QLineEdit* course_ = nullptr;
  QPushButton* set_to_current_ = nullptr;
  QComboBox* lecture_ = nullptr;
  QComboBox* language_ = nullptr;
  QButtonGroup* depends_on_ = nullptr;
  QLineEdit* depends_on_text_ = nullptr;
  QPushButton* choose_ = nullptr;
  QCheckBox* auto_load_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace ide
