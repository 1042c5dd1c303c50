#pragma once
// DEPENDEES-INTERFACE: the dependency chooser. The course files a file may depend on are listed on
// the left; the chosen ones, in dependency order, on the right. Files move across with the arrow
// buttons or by dragging, and up and down the chosen list; "Choose" asks the check function
// first, which may refuse the choice with a message.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "ide/varnix_interface.h"
#include "model/file_attributes.h"

class QListWidget;
class QPushButton;
class QTreeWidget;

namespace ide {

// DI-LIST-MOVE: the selected entries one place up or down; a contiguous block moves as a whole, an
// entry already at the end it moves towards stays, and selected entries never swap places.
QStringList di_list_move(const QStringList& list, const QStringList& selected, bool up);
// DI-LIST-INSERT: the files inserted before the position (at most the list's length).
QStringList di_list_insert(const QStringList& list, const QStringList& files, int position);

// The private drag formats of the two lists.
extern const char* const kDependeesCandidatesFormat;  // :DEPENDEES-CANDIDATES
extern const char* const kDependeesChosenFormat;      // :DEPENDEES-CHOSEN

class DependeesInterface : public QDialog, public VarnixInterface {
  Q_OBJECT

 public:
  // The check function gets the chosen names and returns a message when the choice is refused.
  using CheckFunction = std::function<std::optional<QString>(const QStringList& names)>;
  DependeesInterface(std::vector<model::DependeeCandidate> candidates, const QStringList& selected_names,
                     CheckFunction check, QWidget* parent = nullptr);

  QTreeWidget* candidates_pane() const { return candidates_pane_; }
  QListWidget* chosen_pane() const { return chosen_pane_; }
  QPushButton* add_button() const { return add_; }
  QPushButton* remove_button() const { return remove_; }
  QPushButton* up_button() const { return up_; }
  QPushButton* down_button() const { return down_; }
  QPushButton* choose_button() const { return choose_; }

  const QStringList& di_chosen() const { return chosen_; }  // paths, in dependency order
  // The names (without type) of the chosen files, once the dialog ended with Choose.
  const std::optional<QStringList>& result() const { return result_; }

  // DI-FILES-FOR-NAMES.
  QStringList di_files_for_names(const QStringList& names) const;
  // DI-SET-CHOSEN.
  void di_set_chosen(const QStringList& chosen, const QStringList& select = {});
  // Dropping paths dragged from one of the lists: on the chosen list before `row` (-1: at the end).
  void drop_on_chosen(const QStringList& files, bool from_chosen, int row);
  void drop_on_candidates(const QStringList& files);

 private:
  void di_update_enabled();
  void di_add();
  void di_remove();
  void di_move(bool up);
  void di_exit();
  QStringList selected_candidates() const;
  QStringList selected_chosen() const;
  QString name_of(const QString& path) const;

  std::vector<model::DependeeCandidate> files_metadata_;
  QStringList files_;
  QStringList chosen_;
  CheckFunction check_;
  std::optional<QStringList> result_;
  QTreeWidget* candidates_pane_ = nullptr;
  QListWidget* chosen_pane_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* up_ = nullptr;
  QPushButton* down_ = nullptr;
  QPushButton* choose_ = nullptr;
};

}  // namespace ide
