/*
 * Lays out an icon, a title and an optional button in a centred column, which set_contents refills
 * for each node. A click is passed on as button_pressed without any data, so the receiver has to
 * know which node is on show.
 */
#include "ide/file_info_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace ide {

FileInfoPanel::FileInfoPanel(QWidget* parent)
    : QWidget(parent), icon_(new QLabel), title_(new QLabel), button_(new QPushButton) {
  setObjectName("file-info");
  setAccessibleName("File information");
  icon_->setMinimumSize(kFileInfoPanelIconSize, kFileInfoPanelIconSize);
  icon_->setAlignment(Qt::AlignCenter);
  icon_->setAccessibleName("File icon");
  title_->setObjectName("file-info-title");
  title_->setAccessibleName("File name");
  title_->setTextFormat(Qt::PlainText);
  title_->setAlignment(Qt::AlignCenter);
  title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont f = title_->font();
  f.setPointSize(14);
  title_->setFont(f);
  button_->setObjectName("file-info-button");
  button_->hide();
  connect(button_, &QPushButton::clicked, this, &FileInfoPanel::button_pressed);
  // The labels and the button were created without a parent; adding them to this layout makes the
  // panel their parent, which then deletes them.
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  column->addWidget(icon_, 0, Qt::AlignHCenter);
  column->addWidget(title_, 0, Qt::AlignHCenter);
  column->addWidget(button_, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

void FileInfoPanel::set_contents(const QIcon& image, const QString& text, const std::optional<QString>& button_text) {
  image_ = image;
  // The window has no handle until its native window exists, and the ratio is then taken as 1. At
  // a ratio of 2 the 64-unit icon is requested with up to 128 device pixels a side.
  const qreal ratio = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio() : 1.0;
  icon_->setPixmap(image.isNull() ? QPixmap()
                                  : image.pixmap(QSize(kFileInfoPanelIconSize, kFileInfoPanelIconSize), ratio));
  title_->setText(text);
  // Without a text the button is only hidden; its old text stays until the next one replaces it.
  button_->setVisible(button_text.has_value());
  if (button_text) {
    button_->setText(*button_text);
    // The accessible name joins both texts, so "Open" with "notes.pdf" is announced as "Open
    // notes.pdf".
    button_->setAccessibleName(*button_text + " " + text);
  }
}

}  // namespace ide
