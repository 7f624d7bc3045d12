/*
 * Draws a button either from artwork or, when its number has none, as a rounded shape with text in
 * one of four looks. setBitmap and setStaysDown store state and repaint, and the enter and leave
 * events track the pointer. paintEvent reads all of it: it picks the bitmap offset first and draws
 * the fallback only when the skin returns a null pixmap.
 */
#include "shell/bitmapbutton.h"

#include <QPainter>
#include <QPainterPath>

#include "shell/windowpalette.h"
#include "skin/artwork.h"

namespace shell {

BitmapButton::BitmapButton(int id, QWidget* parent) : QAbstractButton(parent), id_(id) {
    // No focus policy, so a click never moves keyboard focus onto the button.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void BitmapButton::setBitmap(int first, const QString& fallbackText) {
    bitmap_ = first;
    setText(fallbackText);
    // The fallback text also serves as the accessible name, so the button has a name even when
    // artwork hides its text.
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
    // This is the offset into the three consecutive bitmaps: 0 when up, 1 when down with the
    // pointer over it, and 2 when down without it. For first bitmap 291, a tab kept down with the
    // pointer elsewhere shows 293.
    const int offset = !down ? 0 : hovered_ ? 1 : 2;
    // Bitmap number 0 means no artwork, so no lookup is made and the drawn fallback below is used.
    QPixmap art = bitmap_ ? skin::bitmap(bitmap_ + offset, devicePixelRatioF()) : QPixmap();
    if (!isEnabled()) {
        painter.setOpacity(0.4);
    }
    if (!art.isNull()) {
        painter.drawPixmap(rect(), art);
        return;
    }
    // Drawn without artwork, in one style for the whole window: hover a touch lighter,
    // pressed a touch darker and a pixel down-right.
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Only a real press shifts the box; a button kept down by setStaysDown stays in place.
    if (isDown()) {
        box.translate(1, 1);
    }
    const bool hover = hovered_ && isEnabled();
    QFont face = font();
    // The text height is 4 less than the button's height, kept between 9 and 12: a 20-pixel button
    // gets 12 and a 12-pixel one gets 9. Tabs and lines override it below.
    face.setPixelSize(qMax(9, qMin(12, height() - 4)));
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    QColor ink = palette::kText;
    QString words = text();
    switch (look_) {
    case Look::Tab:
        if (down) {
            fill = isDown() ? palette::kBrand.darker(110) : palette::kBrand;
            ink = Qt::white;
            face.setBold(true);
        } else if (hover) {
            fill = palette::kHover;
        }
        face.setPixelSize(12);
        break;
    case Look::Line:
        fill = isDown() ? palette::kHover.darker(104) : hover ? palette::kHover : fill;
        ink = hover ? palette::kBrand.darker(110) : palette::kText;
        words = QStringLiteral("\u203A ") + words;
        face.setPixelSize(11);
        break;
    case Look::Link:
        ink = isEnabled() ? palette::kBrand : palette::kMuted;
        face.setBold(true);
        face.setUnderline(hover);
        break;
    case Look::Outlined:
        fill = isDown() ? palette::kHover.darker(104) : hover ? palette::kHover : palette::kSurface;
        border = palette::kBorder;
        break;
    }
    painter.setPen(border == Qt::transparent ? QPen(Qt::NoPen) : QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 4, 4);
    painter.setFont(face);
    painter.setPen(ink);
    const Qt::Alignment align = look_ == Look::Outlined || look_ == Look::Link
                                    ? Qt::AlignCenter
                                    : Qt::AlignVCenter | Qt::AlignLeft;
    const qreal indent = look_ == Look::Outlined ? 2 : look_ == Look::Line ? 4 : 8;
    painter.drawText(box.adjusted(indent, 0, -2, 0), align, words);
}

} // namespace shell
