#include "skin/popupbutton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include "skin/artwork.h"
#include "skin/fonts.h"
#include "skin/popupstyle.h"

namespace skin {

PopupButton::PopupButton(const ButtonBitmaps& bitmaps, QWidget* parent) : QAbstractButton(parent) {
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    normal_ = bitmap(bitmaps.normal, ratio);
    pressed_ = bitmap(bitmaps.pressed, ratio);
    hover_ = bitmap(bitmaps.hover, ratio);
    setText(QString::fromLatin1(bitmaps.fallbackText));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

QSize PopupButton::sizeHint() const {
    return normal_.isNull() ? QSize(65, 24) : normal_.deviceIndependentSize().toSize();
}

void PopupButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PopupButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PopupButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool down = isDown();
    const QPixmap& art = down && !pressed_.isNull()     ? pressed_
                         : hovered_ && !hover_.isNull() ? hover_
                                                        : normal_;
    if (!art.isNull()) {
        painter.drawPixmap(0, 0, art);
    } else {
        // No artwork: a calm flat button, a touch lighter on hover, darker and one pixel
        // down-right when pressed, so the skin still feels like one object.
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = popupstyle::kBrand;
        if (!isEnabled()) {
            fill = popupstyle::kTrack;
        } else if (down) {
            fill = fill.darker(115);
        } else if (hovered_) {
            fill = fill.lighter(112);
        }
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -1.5, -1.5).translated(down, down);
        QPainterPath path;
        path.addRoundedRect(box, 5, 5);
        painter.fillPath(path, fill);
        QFont face(mapFaceName(QStringLiteral("Arial")));
        face.setPixelSize(12);
        face.setBold(true);
        painter.setFont(face);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, text());
    }
    if (hasFocus()) {
        painter.setPen(QPen(popupstyle::kBrand.darker(140), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

} // namespace skin
