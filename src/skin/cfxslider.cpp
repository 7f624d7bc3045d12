/*
 * A horizontal slider drawn from optional bitmaps: a channel, a filled part left of the thumb, a
 * disabled channel, and a thumb with a hovered-or-dragged variant. Each bitmap falls back to a
 * palette shape when absent. Geometry flows from thumbSize to channelRect to thumbRect, and
 * valueAt inverts thumbRect's mapping so that mouse positions become values. The press, move and
 * release handlers share dragging_ and grabOffset_, and drive QAbstractSlider through
 * setSliderPosition and setSliderDown. The hover flag set on enter and leave only picks which
 * thumb picture is drawn.
 */
#include "skin/cfxslider.h"

#include "skin/artwork.h"
#include "skin/regionfrombitmap.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace skin {

namespace {

// The bitmap with its transparent colour cut out, so the dialog shows through there.
QPixmap keyed(const QPixmap& pixmap, ColorRef transparent) {
    // The pixmap comes back unchanged when it is null or when isColor rejects the key colour.
    if (pixmap.isNull() || !isColor(transparent)) {
        return pixmap;
    }
    QPixmap result(pixmap.size());
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // Pixels outside the clip stay as the transparent fill; the copy keeps the device pixel ratio,
    // so the result has the same size in window units.
    painter.setClipRegion(RegionFromBitmap(pixmap, transparent, kNoColor));
    painter.drawPixmap(0, 0, pixmap);
    return result;
}

} // namespace

CFxSlider::CFxSlider(QWidget* parent) : QAbstractSlider(parent) {
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, true);
}

void CFxSlider::SetChannelBitmaps(int channel, int filled, int disabled, ColorRef transparent) {
    const qreal ratio = devicePixelRatioF();
    auto load = [&](int number) {
        // Numbers of 0 or below give a null pixmap, which paintEvent replaces with a palette fill.
        return number > 0 ? keyed(bitmap(number, ratio), transparent) : QPixmap();
    };
    SetChannelBitmaps(load(channel), load(filled), load(disabled));
}

void CFxSlider::SetChannelBitmaps(const QPixmap& channel, const QPixmap& filled,
                                  const QPixmap& disabled) {
    channel_ = channel;
    filled_ = filled;
    disabled_ = disabled;
    // Bitmap sizes feed sizeHint and the geometry, so the layout is asked to query them again.
    updateGeometry();
    update();
}

void CFxSlider::SetThumbBitmaps(int thumb, int active, ColorRef transparent) {
    const qreal ratio = devicePixelRatioF();
    auto load = [&](int number) {
        return number > 0 ? keyed(bitmap(number, ratio), transparent) : QPixmap();
    };
    SetThumbBitmaps(load(thumb), load(active));
}

void CFxSlider::SetThumbBitmaps(const QPixmap& thumb, const QPixmap& active) {
    thumb_ = thumb;
    thumbActive_ = active;
    updateGeometry();
    update();
}

QSize CFxSlider::thumbSize() const {
    // Without a thumb bitmap, an 11x21 size is assumed.
    return thumb_.isNull() ? QSize(11, 21) : thumb_.deviceIndependentSize().toSize();
}

QRect CFxSlider::channelRect() const {
    // The channel runs between the thumb's centres at either end.
    const int half = thumbSize().width() / 2;
    const int height = channel_.isNull() ? 6 : int(channel_.deviceIndependentSize().height());
    // The channel is inset by half a thumb width and vertically centred. Example: a 160x21 widget
    // with an 11-wide thumb and the 6-high fallback channel gives x 5, y 7, width 150, height 6.
    return QRect(half, (this->height() - height) / 2, std::max(1, width() - 2 * half), height);
}

QRect CFxSlider::thumbRect() const {
    const QSize size = thumbSize();
    const QRect channel = channelRect();
    // Clamping the span to at least 1 keeps an empty range from dividing by zero.
    const int span = std::max(1, maximum() - minimum());
    // The value maps linearly onto the channel's pixels, using qint64 against overflow. For a
    // range of 0-100 on a 150-wide channel at x 5, value 50 gives 5 + 50*149/100 = 79.
    const int centre =
        channel.left() + int(qint64(value() - minimum()) * (channel.width() - 1) / span);
    return QRect(centre - size.width() / 2, (height() - size.height()) / 2, size.width(),
                 size.height());
}

int CFxSlider::valueAt(int x) const {
    const QRect channel = channelRect();
    // Clamping means a position past either end gives the minimum or the maximum.
    const int offset = std::clamp(x - channel.left(), 0, std::max(0, channel.width() - 1));
    const int span = maximum() - minimum();
    const int width = std::max(1, channel.width() - 1);
    // This is the inverse, rounded to the nearest value: x 79 gives offset 74, and (74*100 + 74) /
    // 149 = 50, matching the forward example.
    return minimum() + int((qint64(offset) * span + width / 2) / width);
}

QSize CFxSlider::sizeHint() const {
    return QSize(160, std::max(thumbSize().height(), channelRect().height()));
}

QSize CFxSlider::minimumSizeHint() const {
    // At least two thumb widths wide, so the channel keeps some length.
    return QSize(thumbSize().width() * 2, sizeHint().height());
}

void CFxSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect channel = channelRect();
    const QRect thumb = thumbRect();
    // The disabled bitmap is used only while the slider is disabled and that bitmap exists.
    const QPixmap& track = (!isEnabled() && !disabled_.isNull()) ? disabled_ : channel_;
    if (!track.isNull()) {
        painter.drawPixmap(channel, track);
    } else {
        painter.fillRect(channel, palette().mid());
    }
    if (isEnabled()) {
        // The filled part runs from the channel's start to the thumb's centre, and is drawn only
        // while enabled.
        const QRect done(channel.left(), channel.top(), thumb.center().x() - channel.left(),
                         channel.height());
        if (!filled_.isNull()) {
            painter.save();
            painter.setClipRect(done);
            painter.drawPixmap(channel, filled_);
            painter.restore();
        } else if (channel_.isNull()) {
            painter.fillRect(done, palette().highlight());
        }
    }
    // The active thumb is shown while dragging or hovered, if it exists.
    const QPixmap& knob = ((dragging_ || hover_) && !thumbActive_.isNull()) ? thumbActive_ : thumb_;
    if (!knob.isNull()) {
        painter.drawPixmap(thumb.topLeft(), knob);
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(palette().button());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRoundedRect(QRectF(thumb).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CFxSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractSlider::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QRect thumb = thumbRect();
    if (thumb.contains(pos)) {
        // grabOffset_ keeps the point that was grabbed: a press 3 units right of the thumb's
        // centre makes later moves subtract 3, so the thumb does not jump to the cursor.
        grabOffset_ = pos.x() - thumb.center().x();
    } else {
        // A press on the channel brings the thumb there and holds it.
        grabOffset_ = 0;
        setSliderPosition(valueAt(pos.x()));
        // triggerAction reports the jump as a SliderMove action.
        triggerAction(SliderMove);
    }
    dragging_ = true;
    // setSliderDown(true) marks the slider as pressed in QAbstractSlider; with tracking off,
    // value() then waits for the release.
    setSliderDown(true);
    event->accept();
    update();
}

void CFxSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QAbstractSlider::mouseMoveEvent(event);
        return;
    }
    // Only the x position counts, so dragging above or below the widget still moves the thumb.
    setSliderPosition(valueAt(int(event->position().x()) - grabOffset_));
    event->accept();
}

void CFxSlider::mouseReleaseEvent(QMouseEvent* event) {
    // Other buttons, or a release with no drag of this slider, go to the base handler.
    if (!dragging_ || event->button() != Qt::LeftButton) {
        QAbstractSlider::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    // Letting the slider up makes QAbstractSlider commit the position when tracking is off.
    setSliderDown(false);
    event->accept();
    update();
}

void CFxSlider::enterEvent(QEnterEvent* event) {
    QAbstractSlider::enterEvent(event);
    // Hover only decides which thumb picture is drawn.
    hover_ = true;
    update();
}

void CFxSlider::leaveEvent(QEvent* event) {
    QAbstractSlider::leaveEvent(event);
    hover_ = false;
    update();
}

} // namespace skin
