// The images of the toolbar buttons (EVALUATE-SMALL, ...) and the application's icon, drawn as
// vector images in the colours of the palette in force when they are painted, so they are right in
// the light and the dark theme alike.
#include <QApplication>
#include <QPainterPath>
#include <QPalette>

#include "ide/toolbar_icons.h"
#include "ide/vector_icon.h"

namespace ide {
namespace {

// The palette is asked at each call and nothing is cached, so these helpers must be called while
// painting, not once at start-up.
QColor ink() { return QApplication::palette().color(QPalette::WindowText); }
// The window background alone decides the theme. QColor::lightness() runs from 0 to 255, so 128
// cuts it in half: a grey of 0x20 gives 32 and counts as dark, 0xf0 gives 240 and counts as light.
bool dark_palette() { return QApplication::palette().color(QPalette::Window).lightness() < 128; }
// The parameter names mean the theme a colour is for, not its own brightness: a dark window gets
// the second, paler colour, which stands out against it.
QColor accent(QColor light, QColor dark) { return dark_palette() ? dark : light; }
QColor green() { return accent(QColor(0x2b, 0x8a, 0x3e), QColor(0x69, 0xdb, 0x7c)); }
QColor blue() { return accent(QColor(0x1c, 0x6e, 0xb4), QColor(0x74, 0xc0, 0xfc)); }
QColor orange() { return accent(QColor(0xd9, 0x48, 0x0f), QColor(0xff, 0xa9, 0x4d)); }

// Widths are in the units of the coordinates, which run from 0 to 1 across the image, so 0.09 is
// about a tenth of its side.
QPen stroke(const QColor& color, double width = 0.09) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void triangle(QPainter& p, double x, double width, const QColor& color) {
  QPainterPath t;
  t.moveTo(x, 0.18);
  t.lineTo(x + width, 0.5);
  t.lineTo(x, 0.82);
  t.closeSubpath();
  // The outline has the fill's colour and a round join, so it softens the corners and adds 0.03 on
  // each side.
  p.setPen(stroke(color, 0.06));
  p.setBrush(color);
  p.drawPath(t);
}

void page(QPainter& p, double x, double y, double w, double h) {
  p.setPen(stroke(ink(), 0.07));
  // The page is filled, not just outlined, so that it hides whatever was drawn under it.
  p.setBrush(QApplication::palette().color(QPalette::Base));
  p.drawRoundedRect(QRectF(x, y, w, h), 0.05, 0.05);
}

void arrow(QPainter& p, bool left) {
  // The barbs start 0.28 behind the tip in both directions: 0.16 + 0.28 = 0.44 for left, 0.84 -
  // 0.28 = 0.56 for right.
  const double tip = left ? 0.16 : 0.84, tail = left ? 0.84 : 0.16, head = left ? 0.44 : 0.56;
  p.setPen(stroke(ink(), 0.11));
  p.drawLine(QPointF(tail, 0.5), QPointF(tip, 0.5));
  p.drawLine(QPointF(tip, 0.5), QPointF(head, 0.22));
  p.drawLine(QPointF(tip, 0.5), QPointF(head, 0.78));
}

// A path of calls: a dashed curve ending in an arrow.
void trace_path(QPainter& p, const QColor& color) {
  QPainterPath c;
  c.moveTo(0.14, 0.8);
  c.cubicTo(0.14, 0.3, 0.6, 0.7, 0.64, 0.26);
  QPen pen = stroke(color, 0.09);
  // Dash lengths count in pen widths: at 0.09 the dash is 0.09 long and the gap 0.081.
  pen.setDashPattern({1.0, 0.9});
  p.setPen(pen);
  // drawPath() would fill the open curve as if it were closed, so a brush left over from earlier
  // drawing has to go.
  p.setBrush(Qt::NoBrush);
  p.drawPath(c);
  // A fresh pen without the dash pattern, so that the short strokes of the arrowhead come out
  // solid.
  p.setPen(stroke(color, 0.09));
  p.drawLine(QPointF(0.64, 0.26), QPointF(0.46, 0.28));
  p.drawLine(QPointF(0.64, 0.26), QPointF(0.7, 0.44));
  p.setBrush(color);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(0.82, 0.16), 0.1, 0.1);
}

// A window with its left or right side panel filled.
void panel_window(QPainter& p, bool left) {
  p.setPen(stroke(ink(), 0.07));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(0.1, 0.18, 0.8, 0.64), 0.06, 0.06);
  // With no outline the panel keeps its exact size and stays 0.06 inside the frame's line on
  // either side: 0.16 - 0.1 on the left, 0.9 - 0.84 on the right.
  p.setPen(Qt::NoPen);
  p.setBrush(blue());
  p.drawRect(left ? QRectF(0.16, 0.24, 0.22, 0.52) : QRectF(0.62, 0.24, 0.22, 0.52));
}

// Later strokes cover earlier ones, so the order of the calls within a branch is part of the
// picture.
void draw(const QString& id, QPainter& p) {
  if (id == "EVALUATE-SMALL") {
    triangle(p, 0.24, 0.56, green());
  } else if (id == "EVALUATE-ALL-SMALL") {
    triangle(p, 0.08, 0.42, green());
    triangle(p, 0.5, 0.42, green());
  } else if (id == "LOAD-FILES-SMALL") {
    // The rear page comes first; the second one, lower and further left, covers part of it.
    page(p, 0.3, 0.06, 0.5, 0.6);
    page(p, 0.14, 0.2, 0.5, 0.6);
    p.setPen(stroke(blue(), 0.1));
    p.drawLine(QPointF(0.7, 0.5), QPointF(0.7, 0.92));
    p.drawLine(QPointF(0.7, 0.92), QPointF(0.56, 0.78));
    p.drawLine(QPointF(0.7, 0.92), QPointF(0.84, 0.78));
  } else if (id == "TRACE-SMALL") {
    trace_path(p, orange());
  } else if (id == "UNTRACE-SMALL") {
    trace_path(p, ink());
    p.setPen(stroke(accent(QColor(0xc9, 0x2a, 0x2a), QColor(0xff, 0x87, 0x87)), 0.1));
    p.drawLine(QPointF(0.12, 0.12), QPointF(0.88, 0.88));
  } else if (id == "FIND-SOURCE-SMALL") {
    page(p, 0.1, 0.06, 0.56, 0.72);
    p.setPen(stroke(ink(), 0.05));
    for (double y : {0.24, 0.38, 0.52}) p.drawLine(QPointF(0.2, y), QPointF(0.5, y));
    p.setPen(stroke(blue(), 0.1));
    // The lens is filled so that it hides the page behind it, including the end of the text line
    // at 0.52, which would otherwise run into the glass.
    p.setBrush(QApplication::palette().color(QPalette::Base));
    p.drawEllipse(QPointF(0.6, 0.58), 0.18, 0.18);
    p.drawLine(QPointF(0.73, 0.71), QPointF(0.9, 0.9));
  } else if (id == "HISTORY-BACK-SMALL" || id == "LEI-HISTORY-BACK-SMALL") {
    arrow(p, true);
  } else if (id == "HISTORY-FORTH-SMALL" || id == "LEI-HISTORY-FORTH-SMALL") {
    arrow(p, false);
  } else if (id == "UNDEFINE-SMALL") {  // a cross: the definition goes
    p.setPen(stroke(accent(QColor(0xc9, 0x2a, 0x2a), QColor(0xff, 0x87, 0x87)), 0.13));
    p.drawLine(QPointF(0.22, 0.22), QPointF(0.78, 0.78));
    p.drawLine(QPointF(0.78, 0.22), QPointF(0.22, 0.78));
  } else if (id == "TO-LISTENER-SMALL") {  // a value carried down into the listener's prompt
    p.setPen(stroke(blue(), 0.1));
    p.drawLine(QPointF(0.78, 0.14), QPointF(0.78, 0.6));
    p.drawLine(QPointF(0.78, 0.6), QPointF(0.24, 0.6));
    p.drawLine(QPointF(0.24, 0.6), QPointF(0.4, 0.44));
    p.drawLine(QPointF(0.24, 0.6), QPointF(0.4, 0.76));
    p.setPen(stroke(ink(), 0.07));
    p.drawLine(QPointF(0.14, 0.88), QPointF(0.86, 0.88));
  } else if (id == "TOGGLE-FILE-TREE-SMALL") {
    panel_window(p, true);
  } else if (id == "TOGGLE-LEI-SMALL") {
    panel_window(p, false);
  } else {
    // An id with no picture of its own gets a plain circle, so its button is not left blank.
    p.setPen(stroke(ink()));
    p.drawEllipse(QRectF(0.2, 0.2, 0.6, 0.6));
  }
}

}  // namespace

QIcon toolbar_image(const QString& id) {
  // The id is captured by value because painting can happen after this call has returned, when a
  // reference would dangle.
  return vector_icon([id](QPainter& p, QIcon::Mode) { draw(id, p); });
}

QIcon app_icon() {
  return vector_icon([](QPainter& p, QIcon::Mode) {
    p.setPen(Qt::NoPen);
    // Fixed colours instead of the palette helpers: this icon looks the same in both themes.
    p.setBrush(QColor(0x1c, 0x6e, 0xb4));
    p.drawRoundedRect(QRectF(0.04, 0.04, 0.92, 0.92), 0.2, 0.2);
    p.setPen(stroke(Qt::white, 0.12));
    p.drawLine(QPointF(0.32, 0.22), QPointF(0.72, 0.8));
    p.drawLine(QPointF(0.52, 0.5), QPointF(0.28, 0.8));
    p.drawLine(QPointF(0.22, 0.22), QPointF(0.32, 0.22));
  });
}

}  // namespace ide
