#pragma once
// The Help menu's windows: the help page and lecture documents opened with the system's viewer
// (a local-file URL), and the two About windows, at most one of each kind open at a time.
#include <QString>
#include <QWidget>

#include "ide/varnix_interface.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ide {

// The text pane of the About window, line by line, for a program version and the current year.
QString about_text(int program_version, int current_year);

class MainAboutWindow : public QWidget, public VarnixInterface {
  Q_OBJECT
 public:
  MainAboutWindow();
  QLabel* title_pane() const { return title_; }
  QPlainTextEdit* text_pane() const { return text_; }
  QPushButton* more_button() const { return more_; }

 private:
  QLabel* title_;
  QPlainTextEdit* text_;
  QPushButton* more_;
};

class SecondaryAboutWindow : public QWidget, public VarnixInterface {
  Q_OBJECT
 public:
  SecondaryAboutWindow();
  QPlainTextEdit* text_pane() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

// *ABOUT-WINDOW*, *SECONDARY-ABOUT-WINDOW*: the open window of that kind, or none.
MainAboutWindow* about_window();
SecondaryAboutWindow* secondary_about_window();
// DISPLAY-ABOUT-WINDOW, DISPLAY-SECONDARY-ABOUT-WINDOW: raise the open one, else make and show one.
MainAboutWindow* display_about_window();
SecondaryAboutWindow* display_secondary_about_window();

// VARNIX-HELP-CALLBACK: the mirrored help page in the system's browser. A page not yet downloaded,
// or a system that cannot open it, is said in a message owned by `parent`; true when handed over.
bool varnix_help_callback(QWidget* parent);
// OPEN-PDF-FILE: the document in the system's viewer; the course then no longer counts it as new.
bool open_pdf_file(const QString& path, QWidget* parent);

}  // namespace ide
