#pragma once
// Which panel of the main window has the keyboard focus. The toolkit reports the code editors'
// and the listener's focus changes but not the file tree's or the language-elements panel's, so
// while one of those may take the focus the window is polled every 0.2 s.
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace ide {

class IdeInterface;

class FocusTracker : public QObject {
  Q_OBJECT

 public:
  explicit FocusTracker(IdeInterface& window);

  QWidget* panel_with_focus() const;  // IDE-INTERFACE-PANEL-WITH-FOCUS
  QWidget* focused_panel() const { return focused_; }
  // IDE-INTERFACE-NOTE-FOCUS: the old panel told it lost the focus, the new one that it gained it.
  void note(QWidget* panel);
  // IDE-INTERFACE-EDITOR-FOCUS-CHANGE: an editor or listener reported a change.
  void editor_focus_change(QWidget* editor, bool gained);
  void check();  // IDE-INTERFACE-CHECK-FOCUS
  void window_activation_changed(bool active);
  bool timer_needed_p() const;
  bool timer_running_p() const { return timer_.isActive(); }
  void update_timer();
  void stop() { timer_.stop(); }

 private:
  IdeInterface& window_;
  QPointer<QWidget> focused_;
  QTimer timer_;
};

}  // namespace ide
