/*
 * Lists the course's elements in a sortable, filtered table and reports when the user changes the
 * selection or the filter. Rows pass from model::course_elements() into model_, through proxy_,
 * which filters and sorts them, to the view; selections travel back as copies of model_'s rows and
 * are matched by key. Changes of selection made by the code run with setting_selection_ raised, so
 * that they are not reported as the user's. Filter and sorting are loaded from and stored in the
 * preferences on request.
 */
#include "ide/elements_browser.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "ide/row_table.h"
#include "shell/preferences_accessors.h"

namespace ide {

LanguageElementsBrowser::LanguageElementsBrowser(QWidget* parent) : QWidget(parent) {
  setObjectName("language-elements-browser");
  setAccessibleName("Language elements browser");
  proxy_.setSourceModel(&model_);

  lisp_ = new QCheckBox("Lisp files");
  lecture_ = new QCheckBox("Lecture files");
  lisp_->setAccessibleName("Lisp files");
  lecture_->setAccessibleName("Lecture files");
  lisp_->setChecked(true);
  lecture_->setChecked(true);
  text_ = new QLineEdit;
  text_->setAccessibleName("Text:");
  auto* text_label = new QLabel("Text:");
  text_label->setBuddy(text_);

  list_ = make_row_table("language-elements-list", "Language elements", &proxy_, QAbstractItemView::ExtendedSelection);
  list_->setSortingEnabled(true);
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->horizontalHeader()->setMinimumSectionSize(20);
  // At least 50 pixels, and never narrower than the column's title; names get room for about 18
  // characters, so the usual ones are read whole rather than cut.
  QHeaderView* header = list_->horizontalHeader();
  for (model::ElementColumn c : {model::ElementColumn::Traced, model::ElementColumn::Lecture}) {
    const QString title = proxy_.headerData(static_cast<int>(c), Qt::Horizontal).toString();
    // With a title 30 pixels wide, 30 + 16 = 46 gives way to the minimum of 50; one of 60 pixels
    // gets 76.
    list_->setColumnWidth(static_cast<int>(c), std::max(50, header->fontMetrics().horizontalAdvance(title) + 16));
  }
  // At an average character width of 7 pixels this gives 7 * 18 + 12 = 138.
  list_->setColumnWidth(static_cast<int>(model::ElementColumn::Name), list_->fontMetrics().averageCharWidth() * 18 + 12);
  list_->sortByColumn(static_cast<int>(model::ElementColumn::Name), Qt::AscendingOrder);

  auto* checks = new QHBoxLayout;
  checks->addWidget(lisp_);
  checks->addWidget(lecture_);
  checks->addStretch();
  auto* text_row = new QHBoxLayout;
  text_row->addWidget(text_label);
  text_row->addWidget(text_, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->addLayout(checks);
  column->addLayout(text_row);
  column->addWidget(list_, 1);

  connect(lisp_, &QCheckBox::toggled, this, &LanguageElementsBrowser::filter_change);
  connect(lecture_, &QCheckBox::toggled, this, &LanguageElementsBrowser::filter_change);
  connect(text_, &QLineEdit::textChanged, this, &LanguageElementsBrowser::filter_change);
  // Connected to the view's present selection model, so the view must already have its model here,
  // and giving it another one later would leave this connection behind.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!setting_selection_) Q_EMIT selection_changed();
  });
}

// Fetches the rows afresh and compares them with the listed ones, first by key and then by
// displayed text. Replacing them resets the model, so the selection is saved before and restored
// by key after; an element that has gone drops out of it without a signal.
void LanguageElementsBrowser::display_all_symbols(bool refresh) {
  std::vector<model::ElementRow> rows = model::course_elements();
  // The same element keeps its place and identity; only a changed set replaces the items.
  bool same = !refresh && rows.size() == model_.rows().size();
  // Keys are compared position by position, so the same elements in another order count as a
  // changed set.
  for (size_t i = 0; same && i < rows.size(); ++i) same = rows[i].key == model_.rows()[i].key;
  if (same) {
    const std::vector<model::ElementRow>& old = model_.rows();
    bool changed = false;
    for (size_t i = 0; i < rows.size() && !changed; ++i)
      for (int c = 0; c < model::kElementColumnCount; ++c) changed = changed || rows[i].texts[c] != old[i].texts[c];
    // Nothing would look different, so the model is not reset, and the view keeps its selection
    // and scroll position.
    if (!changed) return;
  }
  // Must be read before set_rows, because the reset clears the view's selection. These are copies,
  // so they outlive the old rows.
  const std::vector<model::ElementRow> selected = selection();
  setting_selection_ = true;
  model_.set_rows(std::move(rows));
  setting_selection_ = false;
  set_selection(selected);
}

// Returns the browser's own row for each key, not the caller's, in the caller's order; unknown
// keys are left out.
std::vector<model::ElementRow> LanguageElementsBrowser::unified(const std::vector<model::ElementRow>& rows) const {
  std::vector<model::ElementRow> out;
  for (const model::ElementRow& r : rows) {
    const int i = model_.row_of_key(r.key);
    if (i >= 0) out.push_back(model_.row(i));
  }
  return out;
}

std::vector<model::ElementRow> LanguageElementsBrowser::passing() const {
  std::vector<model::ElementRow> out;
  for (const model::ElementRow& r : model_.rows())
    if (proxy_.passes(r)) out.push_back(r);
  return out;
}

// The view hands out proxy rows in its own order. They are mapped back and sorted, so the result
// follows the order of model_ however the table is sorted or the rows were clicked.
std::vector<model::ElementRow> LanguageElementsBrowser::selection() const {
  std::vector<int> source_rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows())
    source_rows.push_back(proxy_.mapToSource(index).row());
  std::sort(source_rows.begin(), source_rows.end());
  std::vector<model::ElementRow> out;
  for (int r : source_rows) out.push_back(model_.row(r));
  return out;
}

void LanguageElementsBrowser::set_selection(const std::vector<model::ElementRow>& rows) {
  QItemSelection selection;
  for (const model::ElementRow& r : rows) {
    const int source_row = model_.row_of_key(r.key);
    // Two kinds of rows are skipped: those whose key is not listed, and those the filter hides,
    // for which mapFromSource gives an invalid index.
    if (source_row < 0) continue;
    const QModelIndex index = proxy_.mapFromSource(model_.index(source_row, 0));
    // The range runs to the last column because selectedRows(), on which selection() relies,
    // reports a row only when all its columns are selected.
    if (index.isValid()) selection.select(index, index.siblingAtColumn(model::kElementColumnCount - 1));
  }
  setting_selection_ = true;
  // ClearAndSelect with an empty selection simply clears, so passing no rows, or only hidden ones,
  // deselects everything.
  list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  if (!selection.isEmpty()) list_->scrollTo(selection.indexes().first());
  setting_selection_ = false;
}

// A checked box narrows the list, so an empty result means that neither restriction applies, not
// that nothing is shown.
std::vector<std::string> LanguageElementsBrowser::filter() const {
  std::vector<std::string> items;
  if (lisp_->isChecked()) items.push_back("LISP");
  if (lecture_->isChecked()) items.push_back("LECTURE");
  return items;
}

void LanguageElementsBrowser::set_filter(const std::vector<std::string>& items) {
  auto has = [&](const char* name) { return std::find(items.begin(), items.end(), name) != items.end(); };
  // With the signals blocked, the two setChecked calls do not run filter_change, so no
  // filter_changed is emitted and the proxy filters once, below, with both boxes already set.
  const QSignalBlocker a(lisp_), b(lecture_);
  lisp_->setChecked(has("LISP"));
  lecture_->setChecked(has("LECTURE"));
  setting_selection_ = true;
  proxy_.set_filter(lisp_->isChecked(), lecture_->isChecked(), text_->text());
  setting_selection_ = false;
}

// Goes through the line edit's textChanged, so unlike set_filter it does emit filter_changed when
// the text differs.
void LanguageElementsBrowser::set_filter_text(const QString& text) { text_->setText(text); }

void LanguageElementsBrowser::filter_change() {
  // Emitted before the proxy takes the new filter: a directly connected slot gets the new check
  // marks from filter(), but still the old selection() and passing().
  Q_EMIT filter_changed();
  // Rows that the filter hides leave the selection; that is no selection by the user.
  setting_selection_ = true;
  proxy_.set_filter(lisp_->isChecked(), lecture_->isChecked(), text_->text());
  setting_selection_ = false;
}

void LanguageElementsBrowser::load_options() {
  std::vector<std::string> items;
  // Entries that are not symbols are ignored. A stored value that is no list leaves items empty,
  // which unchecks both boxes.
  const shell::LispData stored = prefs::language_elements_browser_filter();
  if (stored.is_list())
    for (const shell::LispData& item : stored.items())
      if (item.is_symbol()) items.push_back(item.symbol_name());
  set_filter(items);
  const shell::LispData sorting = prefs::language_elements_browser_sorting();
  int column = static_cast<int>(model::ElementColumn::Name);
  bool descending = false;
  // The expected form is a list of a column title and a descending flag: ("Kind" T) gives column
  // 2, descending. An unknown title falls back to Name, and a missing flag means ascending.
  if (sorting.is_list() && !sorting.items().empty() && sorting.items()[0].is_string()) {
    for (int c = 0; c < model::kElementColumnCount; ++c)
      if (ElementsTableModel::column_title(c).toStdString() == sorting.items()[0].text()) column = c;
    descending = sorting.items().size() > 1 && sorting.items()[1].is_true();
  }
  list_->sortByColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void LanguageElementsBrowser::store_options() const {
  std::vector<shell::LispData> items;
  for (const std::string& item : filter()) items.push_back(shell::LispData::symbol(item));
  prefs::set_language_elements_browser_filter(shell::LispData::list(items));
  // sortColumn() is -1 while the proxy is unsorted; Name is stored then. The title is written
  // rather than the number because load_options looks the column up by title.
  const int column = proxy_.sortColumn() < 0 ? static_cast<int>(model::ElementColumn::Name) : proxy_.sortColumn();
  prefs::set_language_elements_browser_sorting(
      shell::LispData::list({shell::LispData::string(ElementsTableModel::column_title(column).toStdString()),
                             shell::LispData::boolean(proxy_.sortOrder() == Qt::DescendingOrder)}));
}

}  // namespace ide
