/*
 * Builds two About windows on request and passes local files to the desktop's own viewer. A
 * file-scope register per window kind holds the open window; display() reads it and either creates
 * a window or brings the open one forward. Closing a window deletes it and empties its register,
 * so the next request builds a new one with the text of that moment. The button in the first
 * window opens the second by the same route. Both file openers go through one helper, which checks
 * the file, starts the viewer and shows a message when either step fails.
 */
#include "ide/about_windows.h"

#include "shell/patch_floor.h"

#include <QApplication>
#include <algorithm>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include "ide/toolbar_icons.h"
#include "model/course_file_tree.h"
#include "shell/startup.h"
#include "ide/window_placement.h"

namespace ide {
namespace {

constexpr int kFirstYear = 2019;  // the program's first year of development

// A QPointer turns null by itself when its widget is destroyed. The windows are deleted on close,
// so a plain pointer here would dangle after the first one was closed.
QPointer<MainAboutWindow> about_register;
QPointer<SecondaryAboutWindow> secondary_register;

// A window that cannot be minimised, with the "Theme" preference's colours, gone when closed.
void set_up_window(QWidget* w, const QString& title) {
  // Customised, so the window manager offers only the close button, no minimise.
  w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(title);
  close_on_escape(w);
  keep_unminimised(w);
}

// The pane is returned without a parent. The caller must add it to a window's layout, which makes
// that window its owner.
QPlainTextEdit* make_text_pane(const QString& text) {
  auto* pane = new QPlainTextEdit(text);
  pane->setReadOnly(true);
  pane->setFrameShape(QFrame::NoFrame);
  pane->viewport()->setAutoFillBackground(false);  // it reads as part of the window, not a field
  // This comes after setReadOnly(), which picks interaction flags of its own and would replace
  // these.
  pane->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return pane;
}

// Opens a local file with the system's handler for its type; a failure is said to the student.
bool open_local_file(const QString& path, const QString& what, QWidget* parent) {
  // isFile() is false for a folder too, so a directory path ends in this message and is not opened
  // in a file manager.
  if (!QFileInfo(path).isFile()) {
    QMessageBox::warning(parent, "VX Varnix", QString("The %1 %2 does not exist (yet).").arg(what, path));
    return false;
  }
  // fromLocalFile() takes the path literally, so a "#" or "%" in a file name stays part of the
  // name. A true result means the request was accepted, not that the viewer has shown the
  // document.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    QMessageBox::warning(parent, "VX Varnix", QString("No program could be started to open the %1 %2.").arg(what, path));
    return false;
  }
  return true;
}

}  // namespace

// The year is a parameter, so the text does not read the clock. For example, version 41 and year
// 2026 give the lines "Verze 2.0 (PR 41)" and, at the end, "2019–2026".
QString about_text(int program_version, int current_year) {
  QStringList lines{QString::fromUtf8("Vývojové prostředí"),
                    QString::fromUtf8("pro kurz Základy programování"),
                    QString("Verze %1.%2 (PR %3)").arg(2).arg(0).arg(program_version)};
  // Fewer patches than this computer ran before: a fix may have been withheld on the way.
  if (const auto floor = shell::stored_patch_floor(); floor && shell::patch_floor_shortfall())
    lines << QString::fromUtf8("Pozor: tento počítač už běžel ve verzi PR %1; některá oprava programu chybí.")
                 .arg(floor->version);
  lines << "" << QString::fromUtf8("Vysoká škola VX") << QString::fromUtf8("Katedra informatiky")
        << QString::fromUtf8("%1–%2").arg(kFirstYear).arg(current_year);
  return lines.join('\n');
}

MainAboutWindow::MainAboutWindow()
    : VarnixInterface(this),
      title_(new QLabel("VX Varnix")),
      text_(make_text_pane(about_text(shell::program_version(), QDate::currentDate().year()))),
      more_(new QPushButton(QString::fromUtf8("Více…"))) {
  setObjectName("about-window");
  set_up_window(this, "About");
  setAccessibleName("About VX Varnix");
  setFixedWidth(270);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  auto* icon = new QLabel;
  // The size is in logical pixels; the ratio asks for a sharper picture on a dense screen, 128 by
  // 128 device pixels at a ratio of 2.
  icon->setPixmap(app_icon().pixmap(QSize(64, 64), devicePixelRatioF()));
  icon->setAccessibleName("Program icon");
  column->addWidget(icon, 0, Qt::AlignHCenter);
  QFont bold = title_->font();
  bold.setPointSize(14);
  bold.setBold(true);
  title_->setFont(bold);
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  QFont small = text_->font();
  small.setPointSize(10);
  // The font is set before the height below is fixed, because that height is counted in line
  // spacings of this font.
  text_->setFont(small);
  text_->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
  text_->setPlainText(text_->toPlainText());  // re-laid out centred
  text_->setAccessibleName("About text");
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setFixedHeight(text_->fontMetrics().lineSpacing() * 7 + 2 * text_->document()->documentMargin() + 4);
  column->addWidget(text_);
  more_->setAccessibleName(QString::fromUtf8("Více o programu"));
  // The second window has no parent and is found through its register, so it stays open when this
  // one is closed.
  connect(more_, &QPushButton::clicked, this, [] { display_secondary_about_window(); });
  column->addWidget(more_, 0, Qt::AlignHCenter);
  update_element_theme_colors();
}

SecondaryAboutWindow::SecondaryAboutWindow()
    : VarnixInterface(this),
      text_(make_text_pane(QString::fromUtf8(
          "Verze 2.0, podzim 2026\n"
          "  vývojový tým VX Varnix: přepis do C++ a Qt, nový editor,\n"
          "  panel prvků jazyka, zrcadlení kurzu ze serveru\n"
          "\n"
          "Verze 1.x, 2019–2025\n"
          "  vývojový tým VX Varnix a studenti katedry\n"
          "\n"
          "Program vyrostl z bakalářských a diplomových prací studentů\n"
          "katedry informatiky o prostředích pro výuku programování.\n"))) {
  setObjectName("secondary-about-window");
  set_up_window(this, "About VX Varnix");
  setAccessibleName("About VX Varnix, credits");
  setMinimumSize(300, 250);
  text_->setAccessibleName("Credits");
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Each credit line whole, as written: wide enough for the longest line beside the scroll bar.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  int longest = 0;
  for (const QString& line : text_->toPlainText().split('\n'))
    longest = std::max(longest, text_->fontMetrics().horizontalAdvance(line));
  // The width adds the document margin and the frame on both sides, the scroll bar and 8 spare
  // pixels. A longest line of 400 with a margin of 4, a scroll bar of 16 and no frame gives 400 +
  // 8 + 16 + 0 + 8 = 432.
  text_->setMinimumWidth(longest + 2 * int(text_->document()->documentMargin()) +
                         text_->verticalScrollBar()->sizeHint().width() + 2 * text_->frameWidth() + 8);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->addWidget(text_);
  update_element_theme_colors();
}

// Null before the first display and again once the window is gone, so callers should ask anew and
// not keep the pointer.
MainAboutWindow* about_window() { return about_register.data(); }
SecondaryAboutWindow* secondary_about_window() { return secondary_register.data(); }

namespace {
template <typename Window>
Window* display(QPointer<Window>& reg) {
  if (!reg) {
    reg = new Window;
    // Over the window the student is working in, not wherever the system puts new windows.
    show_on_screen(reg);
  } else {
    // show() covers a window that is hidden but still alive; raise() changes the stacking and
    // activateWindow() asks for the keyboard focus.
    reg->show();
    reg->raise();
    reg->activateWindow();
  }
  return reg.data();
}
}  // namespace

MainAboutWindow* display_about_window() { return display(about_register); }
SecondaryAboutWindow* display_secondary_about_window() { return display(secondary_register); }

bool varnix_help_callback(QWidget* parent) {
  return open_local_file(QString::fromStdString(model::main_help_file()), "help page", parent);
}

// The order matters: the course is told of the use after the viewer has accepted the file, so a
// document that is missing or cannot be opened keeps its state in the course.
bool open_pdf_file(const QString& path, QWidget* parent) {
  if (!open_local_file(path, "document", parent)) return false;
  model::course_use_file(path.toStdString());
  return true;
}

}  // namespace ide
