/*
 * Paints a QLabel itself: it fills the background with back_, then draws either a centred icon or
 * the text in text_ with the widget font. The colours, the icon and the centring flag are plain
 * fields read only by paintEvent. The bold flag, face, point size and DPI all go through
 * applyFont, which rebuilds the widget font from whichever of them are set.
 */
#include "skin/cfxlabel.h"

#include "skin/fonts.h"

#include <QPainter>
#include <QStyle>

namespace skin {

CFxLabel::CFxLabel(QWidget* parent) : CFxLabel(QString(), parent) {}

CFxLabel::CFxLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Starts with the palette's button colours, so an unstyled label matches a button face.
    text_ = toColorRef(palette().color(QPalette::ButtonText));
    back_ = toColorRef(palette().color(QPalette::Button));
    setWordWrap(true);
}

void CFxLabel::SetTextColor(ColorRef colour, bool redraw) {
    text_ = colour;
    if (redraw) {
        update();
    }
}

void CFxLabel::SetBkColor(ColorRef colour, bool redraw) {
    back_ = colour;
    if (redraw) {
        update();
    }
}

void CFxLabel::SetBold(bool bold, bool redraw) {
    bold_ = bold;
    applyFont(redraw);
}

void CFxLabel::SetFont(const QString& faceName, double pointSize, bool redraw) {
    // A longer face name is cut to kMaxFaceNameLength characters.
    face_ = faceName.left(kMaxFaceNameLength);
    points_ = pointSize;
    applyFont(redraw);
}

void CFxLabel::SetIcon(const QIcon& icon, bool redraw) {
    icon_ = icon;
    if (redraw) {
        update();
    }
}

void CFxLabel::SetCenterImage(bool centred, bool redraw) {
    centred_ = centred;
    if (redraw) {
        update();
    }
}

void CFxLabel::setDisplayDpi(double dpi) {
    dpi_ = dpi;
    applyFont(true);
}

double CFxLabel::displayDpi() const {
    // A DPI of 0 or below means the screen's vertical DPI, looked up on every call.
    return dpi_ > 0 ? dpi_ : screenDpiY(this);
}

void CFxLabel::applyFont(bool redraw) {
    QFont font = this->font();
    // A custom face is used only when both a face name and a positive size are set; otherwise the
    // current font keeps its face and size, and only its weight follows bold_.
    if (!face_.isEmpty() && points_ > 0) {
        font = faceFont(face_, points_, bold_, displayDpi());
    } else {
        font.setWeight(bold_ ? QFont::Bold : QFont::Normal);
    }
    setFont(font);
    if (redraw) {
        update();
    }
}

void CFxLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(back_));
    const QRect area = contentsRect();
    if (!icon_.isNull()) {
        // The icon is drawn at the style's large-icon size around the centre of the contents
        // rectangle, and the text is then skipped entirely.
        const int side = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
        icon_.paint(&painter, QRect(area.center() - QPoint(side / 2, side / 2), QSize(side, side)));
        return;
    }
    painter.setPen(toQColor(text_));
    painter.setFont(font());
    // Only the label's horizontal alignment is kept; the vertical part and wrapping come from
    // centred_.
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    const int flags = centred_ ? int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine)
                               : int(horizontal | Qt::AlignTop | Qt::TextWordWrap);
    painter.drawText(area, flags, text());
}

} // namespace skin
