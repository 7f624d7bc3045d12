#include "shell/bitmapbutton.h"

#include <QPainter>
#include <QPainterPath>

#include "shell/windowpalette.h"
#include "skin/artwork.h"

namespace shell {

BitmapButton::BitmapButton(int id, QWidget* parent) : QAbstractButton(parent), id_(id) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void BitmapButton::setBitmap(int first, const QString& fallbackText) {
    bitmap_ = first;
    setText(fallbackText);
    setAccessibleName(fallbackText);
    update();
}

void BitmapButton::setStaysDown(bool down) {
    staysDown_ = down;
    update();
}

void BitmapButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BitmapButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void BitmapButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool down = isDown() || staysDown_;
    const int offset = !down ? 0 : hovered_ ? 1 : 2;
    QPixmap art = bitmap_ ? skin::bitmap(bitmap_ + offset, devicePixelRatioF()) : QPixmap();
    if (!isEnabled()) {
        painter.setOpacity(0.4);
    }
    if (!art.isNull()) {
        painter.drawPixmap(rect(), art);
        return;
    }
    // Drawn without artwork: a flat, rounded button; the pressed one shifts by a pixel.
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (down && isDown()) {
        box.translate(1, 1);
    }
    QColor fill = down ? palette::kBrand : palette::kSurface;
    if (hovered_ && isEnabled()) {
        fill = down ? palette::kBrand.lighter(110) : palette::kHover;
    }
    painter.setPen(QPen(down ? palette::kBrand.darker(115) : palette::kBorder, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 4, 4);
    QFont face = font();
    face.setPixelSize(qMax(9, qMin(12, height() - 4)));
    face.setBold(down);
    painter.setFont(face);
    painter.setPen(down ? Qt::white : palette::kText);
    painter.drawText(box.adjusted(6, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace shell
