#pragma once
// PREFERENCES-SET: one tab of the preferences window. It fills its panes from the preferences when
// the window opens (init), tells the window when the user changed or undid something, and writes
// its preferences when the user presses Save (save, true when the main window must be rebuilt).
#include <QWidget>
#include <optional>

namespace ide {

enum class PreferencesType { Appearance, TimeTravel, UserDirectory };

class PreferencesSet : public QWidget {
  Q_OBJECT

 public:
  PreferencesSet(PreferencesType type, QWidget* parent = nullptr) : QWidget(parent), type_(type) {}

  PreferencesType prefs_type() const { return type_; }
  // PREF-GROUP-INIT and PREF-SAVE: save gives whether the main window must be rebuilt, or nothing
  // when saving failed (the set has told the user why and written nothing).
  virtual void init() {}
  virtual std::optional<bool> save() { return false; }

 Q_SIGNALS:
  // PREF-CHANGE and PREF-CANCEL-CHANGE.
  void changed(ide::PreferencesSet* set);
  void change_cancelled(ide::PreferencesSet* set);

 protected:
  void pref_change() { Q_EMIT changed(this); }
  void pref_cancel_change() { Q_EMIT change_cancelled(this); }

 private:
  PreferencesType type_;
};

}  // namespace ide
