#pragma once
// Icons drawn as vector images at whatever size and pixel density they are shown, so they stay
// crisp on HiDPI screens. The drawing gets a square of side 1 (scaled by the painter) and the mode.
#include <QIcon>
#include <QPainter>
#include <functional>

namespace ide {

using IconDrawing = std::function<void(QPainter& painter, QIcon::Mode mode)>;

QIcon vector_icon(IconDrawing drawing);

}  // namespace ide
