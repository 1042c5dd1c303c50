#pragma once
// The images of the toolbar buttons, drawn as vector images in the colours of the theme in force.
#include <QIcon>
#include <QString>

namespace ide {

// The image of a toolbar button by its id, the button's name followed by "-SMALL"
// (EVALUATE-SMALL, LEI-HISTORY-BACK-SMALL, ...).
QIcon toolbar_image(const QString& id);
// APP-ICON, the program's icon.
QIcon app_icon();

}  // namespace ide
