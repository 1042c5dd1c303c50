/*
 * Turns a drawing function into a QIcon whose picture is drawn anew for the size asked. Both
 * pixmap methods start from a transparent pixmap and go through paint, which alone fits the unit
 * square, dims disabled icons and restores the painter's state.
 */
#include "ide/vector_icon.h"

#include <QIconEngine>
#include <QPixmap>

namespace ide {
namespace {

class VectorIconEngine : public QIconEngine {
 public:
  explicit VectorIconEngine(IconDrawing drawing) : drawing_(std::move(drawing)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const qreal side = std::min(rect.width(), rect.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Centres the largest square that fits: in a 24 by 16 rectangle the side is 16 and the origin
    // moves 4 to the right.
    painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
    painter->scale(side, side);
    if (mode == QIcon::Disabled) painter->setOpacity(0.35);
    drawing_(*painter, mode);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    QPixmap pixmap(size * scale);
    pixmap.fill(Qt::transparent);
    {
      QPainter p(&pixmap);
      paint(&p, QRect(QPoint(0, 0), size * scale), mode, state);
    }
    // Set only after drawing, so that paint works in device pixels: size 16 at scale 2 is drawn as
    // 32 by 32, then shown as 16.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
  }

  QIconEngine* clone() const override { return new VectorIconEngine(drawing_); }

 private:
  IconDrawing drawing_;
};

}  // namespace

QIcon vector_icon(IconDrawing drawing) { return QIcon(new VectorIconEngine(std::move(drawing))); }

}  // namespace ide
