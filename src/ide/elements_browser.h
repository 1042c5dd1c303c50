#pragma once
// LANGUAGE-ELEMENTS-BROWSER: the "Browser" tab: the "Lisp files" and "Lecture files" check buttons,
// the "Text:" filter and the list of every element of the course package, sortable by column, its
// selection being the panel's current elements.
#include <QWidget>
#include <string>
#include <vector>

#include "ide/elements_table_model.h"

class QCheckBox;
class QLineEdit;
class QTableView;

namespace ide {

class LanguageElementsBrowser : public QWidget {
  Q_OBJECT
 public:
  explicit LanguageElementsBrowser(QWidget* parent = nullptr);

  // LEB-DISPLAY-ALL-SYMBOLS: the course package's elements again. The list's items are replaced only
  // when the set of elements changed (or `refresh`); otherwise their texts are updated in place,
  // and the scroll position and the selection stay.
  void display_all_symbols(bool refresh = false);
  const std::vector<model::ElementRow>& language_elements() const { return model_.rows(); }
  // The elements among `rows` that the browser lists (unified with the browser's own rows).
  std::vector<model::ElementRow> unified(const std::vector<model::ElementRow>& rows) const;
  // The listed rows that pass the filter.
  std::vector<model::ElementRow> passing() const;

  std::vector<model::ElementRow> selection() const;
  // (SETF LEB-SELECTION): selects those of the rows that are shown; reports no selection change.
  void set_selection(const std::vector<model::ElementRow>& rows);

  // LEB-FILTER / LEB-SET-FILTER: the checked items, "LISP" and "LECTURE".
  std::vector<std::string> filter() const;
  void set_filter(const std::vector<std::string>& items);
  void set_filter_text(const QString& text);

  void load_options();
  void store_options() const;

  QTableView* list_panel() const { return list_; }
  QCheckBox* lisp_check() const { return lisp_; }
  QCheckBox* lecture_check() const { return lecture_; }
  QLineEdit* text_filter() const { return text_; }
  const ElementsFilterProxy& proxy() const { return proxy_; }

 Q_SIGNALS:
  void selection_changed();  // by the user
  void filter_changed();

 private:
  void filter_change();

  ElementsTableModel model_;
  ElementsFilterProxy proxy_;
  QCheckBox* lisp_ = nullptr;
  QCheckBox* lecture_ = nullptr;
  QLineEdit* text_ = nullptr;
  QTableView* list_ = nullptr;
  bool setting_selection_ = false;
};

}  // namespace ide
