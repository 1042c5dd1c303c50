/*
 * Encodes the state of a file as an id and paints an icon from such an id. file_image_id appends
 * suffixes and file_image searches for the same suffixes, so their spelling has to stay equal on
 * both sides. The draw functions share one painter and coordinates that run roughly from 0 to 1;
 * they paint over each other in call order, with colours that look picks for the theme.
 */
#include "ide/file_icons.h"

#include <QPainterPath>

#include "ide/vector_icon.h"
#include "model/course_file_tree.h"

namespace ide {

// Suffixes come in a fixed order: a read-only, new, unloaded source with bigp gives
// FILE-CODE-LOCKED-NEW-NOT-LOADED-BIG. For a PDF only new_p counts.
QString file_image_id(const model::CourseFileEntry& file, bool bigp) {
  QString id;
  if (file.kind == model::CourseFileKind::Source) {
    id = "FILE-CODE";
    if (file.read_only) id += "-LOCKED";
    if (file.new_p) id += "-NEW";
    if (!file.loaded_p) id += "-NOT-LOADED";
  } else if (file.kind == model::CourseFileKind::Pdf) {
    id = file.new_p ? "FILE-PDF-NEW" : "FILE-PDF";
  } else {
    // Returning here keeps -BIG off, so the id stays empty and file_image answers it with a null
    // icon.
    return {};
  }
  return bigp ? id + "-BIG" : id;
}

QString folder_image_id(bool bigp) { return bigp ? "FOLDER-CLOSED-BIG" : "FOLDER-CLOSED"; }

namespace {

struct Look {
  QColor outline, page, code, pdf, folder, folder_edge, lock, badge, tint;
};

// The colours fill Look by position, so both lists must keep the order in which its fields are
// declared.
Look look(bool dark) {
  if (dark)
    return {QColor(0xb8, 0xbe, 0xc6), QColor(0x3b, 0x41, 0x48), QColor(0x74, 0xc0, 0xfc), QColor(0xff, 0x6b, 0x6b),
            QColor(0xd9, 0xb2, 0x4c), QColor(0xa8, 0x84, 0x2a), QColor(0xe0, 0xe0, 0xe0), QColor(0x8c, 0xe9, 0x9a),
            QColor(0x1f, 0x3b, 0x57)};
  return {QColor(0x5f, 0x66, 0x6d), QColor(0xff, 0xff, 0xff), QColor(0x1c, 0x6e, 0xb4), QColor(0xd0, 0x2a, 0x2a),
          QColor(0xf0, 0xc0, 0x4a), QColor(0xb0, 0x85, 0x1e), QColor(0x49, 0x50, 0x57), QColor(0x2b, 0x8a, 0x3e),
          QColor(0xd0, 0xe6, 0xfa)};
}

// A sheet with a folded corner, filled with `fill`; a dashed outline for a source the course has
// not loaded.
void draw_page(QPainter& p, const Look& c, const QColor& fill, bool faint) {
  QPainterPath sheet;
  sheet.moveTo(0.2, 0.05);
  sheet.lineTo(0.64, 0.05);
  sheet.lineTo(0.86, 0.27);
  sheet.lineTo(0.86, 0.95);
  sheet.lineTo(0.2, 0.95);
  sheet.closeSubpath();
  QPen pen(c.outline, 0.065);
  pen.setJoinStyle(Qt::RoundJoin);
  // Dash lengths count in pen widths: with a pen of 0.065 a dash is about 0.07 long and a gap
  // about 0.05. The fold below is drawn with the same pen and is dashed too.
  if (faint) pen.setDashPattern({1.1, 0.7});
  p.setPen(pen);
  p.setBrush(fill);
  p.drawPath(sheet);
  QPainterPath fold;
  fold.moveTo(0.64, 0.05);
  fold.lineTo(0.64, 0.27);
  fold.lineTo(0.86, 0.27);
  p.setBrush(Qt::NoBrush);
  p.drawPath(fold);
}

// A lambda: the mark of a Lisp source, faint for one the course has not loaded.
void draw_lambda(QPainter& p, const QColor& color, bool faint) {
  // The painter's opacity is halved relative to what it was, and put back at the end; otherwise
  // the lock and the dot drawn afterwards would be faint as well.
  const qreal opacity = p.opacity();
  if (faint) p.setOpacity(opacity * 0.5);
  p.setPen(QPen(color, 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(0.42, 0.34), QPointF(0.72, 0.82));
  p.drawLine(QPointF(0.58, 0.58), QPointF(0.42, 0.82));
  p.drawLine(QPointF(0.36, 0.34), QPointF(0.44, 0.34));
  p.setOpacity(opacity);
}

// A padlock in the lower left corner, on a disc of the page's colour: the file is read-only.
void draw_lock(QPainter& p, const Look& c) {
  // The disc hides the sheet's outline and the foot of the lambda behind the lock, so it has to be
  // painted first.
  p.setPen(Qt::NoPen);
  p.setBrush(c.page);
  p.drawEllipse(QRectF(-0.04, 0.46, 0.52, 0.56));
  p.setPen(QPen(c.lock, 0.075));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half turn, here the upper
  // half. The ends come down to y 0.65, just inside the body that starts at 0.64.
  p.drawArc(QRectF(0.08, 0.52, 0.24, 0.26), 0, 180 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(c.lock);
  p.drawRoundedRect(QRectF(0.02, 0.64, 0.36, 0.32), 0.05, 0.05);
}

// A dot in the upper left corner: newly downloaded.
void draw_new(QPainter& p, const Look& c) {
  // The rim in the page's colour sets the dot off from the sheet's outline.
  p.setPen(QPen(c.page, 0.04));
  p.setBrush(c.badge);
  p.drawEllipse(QRectF(0.0, 0.0, 0.36, 0.36));
}

void draw_pdf(QPainter& p, const Look& c, bool big) {
  p.setPen(Qt::NoPen);
  p.setBrush(c.pdf);
  p.drawRect(QRectF(0.18, 0.52, 0.66, 0.3));
  if (big) {
    QFont f;
    // A pixel size is a whole number, and 1 would be as high as the whole icon. Scaling by 0.2
    // brings the letters to a fifth of it; the text rectangle is given in scaled units, so 0.9,
    // 2.6, 3.3, 1.5 lands on the red band at 0.18, 0.52, 0.66, 0.3.
    f.setPixelSize(1);
    f.setBold(true);
    p.save();
    p.scale(0.2, 0.2);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0.9, 2.6, 3.3, 1.5), Qt::AlignCenter, "PDF");
    p.restore();
  } else {
    p.setPen(QPen(c.outline, 0.05));
    for (double y : {0.3, 0.42}) p.drawLine(QPointF(0.3, y), QPointF(0.55, y));
  }
}

void draw_folder(QPainter& p, const Look& c) {
  QPainterPath back;
  back.moveTo(0.06, 0.2);
  back.lineTo(0.38, 0.2);
  back.lineTo(0.46, 0.3);
  back.lineTo(0.94, 0.3);
  back.lineTo(0.94, 0.84);
  back.lineTo(0.06, 0.84);
  back.closeSubpath();
  QPen pen(c.folder_edge, 0.05);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(c.folder);
  p.drawPath(back);
  // The lighter front covers the back from y 0.4 down, leaving the tab and a strip above it in the
  // base colour.
  p.setBrush(c.folder.lighter(112));
  p.drawRect(QRectF(0.06, 0.4, 0.88, 0.44));
}

}  // namespace

QIcon file_image(const QString& id, bool dark) {
  if (id.isEmpty()) return {};
  const bool big = id.endsWith("-BIG");
  const Look c = look(dark);
  // The colours are captured by value because the icon can be painted after this function has
  // returned. A folder looks the same with or without -BIG.
  if (id.startsWith("FOLDER-CLOSED")) return vector_icon([c](QPainter& p, QIcon::Mode) { draw_folder(p, c); });
  if (id.startsWith("FILE-PDF")) {
    const bool is_new = id.contains("-NEW");
    return vector_icon([c, big, is_new](QPainter& p, QIcon::Mode) {
      draw_page(p, c, c.page, false);
      draw_pdf(p, c, big);
      if (is_new) draw_new(p, c);
    });
  }
  if (id.startsWith("FILE-CODE")) {
    const bool locked = id.contains("-LOCKED"), is_new = id.contains("-NEW"), not_loaded = id.contains("-NOT-LOADED");
    return vector_icon([=](QPainter& p, QIcon::Mode) {
      // A loaded source's sheet is tinted with the colour of code.
      draw_page(p, c, not_loaded ? c.page : c.tint, not_loaded);
      // The marks follow the lambda so that they stay on top of it.
      draw_lambda(p, c.code, not_loaded);
      if (locked) draw_lock(p, c);
      if (is_new) draw_new(p, c);
    });
  }
  return {};
}

}  // namespace ide
