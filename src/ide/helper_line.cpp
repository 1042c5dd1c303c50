/*
 * Paints one message in the editor font and offers the same message to screen readers. A new
 * message is stored, repainted and announced, always in the widget's own thread. The font sets
 * both the fixed height and the baseline, measured from the same sample text, so the two agree.
 */
#include "ide/helper_line.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QThread>

#include "ide/ide_preferences.h"

namespace ide {
namespace {
// An accented capital and a letter with a descender, so the measured extent reaches both above and
// below plain letters.
const QString kExtentSample = QString::fromUtf8("Áy");

// A screen reader hears the helper line as a line of text, its message as the description.
class HelperLineAccessible : public QAccessibleWidget {
 public:
  explicit HelperLineAccessible(HelperLine* line) : QAccessibleWidget(line, QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Description) return static_cast<const HelperLine*>(widget())->message();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* helper_line_accessible(const QString& key, QObject* object) {
  auto* line = qobject_cast<HelperLine*>(object);
  // Qt offers the factory objects of other classes too; null leaves those to other factories.
  return key == HelperLine::staticMetaObject.className() && line ? new HelperLineAccessible(line) : nullptr;
}
}  // namespace

HelperLine::HelperLine(QWidget* parent) : QWidget(parent) {
  setObjectName("helper-line");
  setAccessibleName("Helper line");
  // The static initializer runs once per process, so further helper lines do not install the
  // factory again.
  static const bool installed = (QAccessible::installFactory(helper_line_accessible), true);
  (void)installed;
  set_editor_font(preference::editor_font_desc());
}

void HelperLine::set_message(const QString& text) {
  if (QThread::currentThread() != thread()) {
    // The call repeats itself in the widget's thread with its own copy of the text. With the
    // widget as context, it is dropped if the widget is destroyed first.
    QMetaObject::invokeMethod(this, [this, text] { set_message(text); }, Qt::QueuedConnection);
    return;
  }
  message_ = text;
  update();
  if (QAccessible::isActive()) {
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
  }
}

void HelperLine::set_editor_font(const QFont& font) {
  font_ = font;
  setFont(font);
  const QRect extent = QFontMetrics(font_).boundingRect(kExtentSample);
  // The minimum of 1 keeps the line from vanishing if the font yields an empty extent.
  setFixedHeight(std::max(1, extent.height()));
  update();
}

void HelperLine::update_theme_colors(const ThemeColors& colors) {
  foreground_ = colors.foreground;
  background_ = colors.background;
  update();
}

void HelperLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  painter.setFont(font_);
  painter.setPen(foreground_);
  // The extent's top is measured from the baseline (negative), which centres the line vertically.
  const QRect extent = QFontMetrics(font_).boundingRect(kExtentSample);
  // With a height of 20 and an extent of height 16 and top -12, the baseline is (20 - 16) / 2 + 12
  // = 14.
  const int baseline = (height() - extent.height()) / 2 - extent.top();
  painter.drawText(10, baseline, message_);
}

}  // namespace ide
