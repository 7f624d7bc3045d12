#include "skin/popupbutton.h"

#include <QPainter>
#include <QPainterPath>

#include "skin/fonts.h"
#include "skin/popupstyle.h"

namespace skin {

PopupButton::PopupButton(const ButtonBitmaps& bitmaps, QWidget* parent) : CFxButton(parent) {
    SetBitmaps(bitmaps.normal, true, bitmaps.pressed, bitmaps.hover, 0);
    SetBorderWidth(0, true);
    SetPlacement(PlaceTopLeft, true);
    SetImageOffset(OffsetUpLeft, true);
    PrepareShape(0, 0, kShapeFromBitmap, false);
    // The word is for those who cannot see the bitmap; it is drawn only when there is none.
    setAccessibleName(QString::fromLatin1(bitmaps.fallbackText));
    setFocusPolicy(Qt::StrongFocus);
}

void PopupButton::paintEvent(QPaintEvent* event) {
    if (!stateBitmap(Normal).isNull()) {
        CFxButton::paintEvent(event);
        return;
    }
    // A calm flat button, a touch lighter on hover, darker and one pixel down-right when
    // pressed, faded when disabled: the same rules the artwork follows.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const State state = currentState();
    QColor fill = popupstyle::kBrand;
    if (state == Disabled) {
        fill = popupstyle::kTrack;
    } else if (state == Pressed) {
        fill = fill.darker(115);
    } else if (state == Hover) {
        fill = fill.lighter(112);
    }
    const int shift = state == Pressed ? 1 : 0;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -1.5, -1.5).translated(shift, shift);
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    painter.fillPath(path, fill);
    painter.setFont(faceFont(QStringLiteral("Arial"), 9, true, 96));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, accessibleName());
    if (hasFocus()) {
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 3, 3);
    }
}

} // namespace skin
