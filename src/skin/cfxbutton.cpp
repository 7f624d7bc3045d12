/*
 * A skinned button that keeps four looks, one per state, each holding a bitmap, its shape region
 * and the state's border, placement, offset and alpha. The setters fill these looks and end in
 * refresh, which turns the current state's shape into the widget mask. The handlers that change
 * hover, press, enabled state, size or check call refresh as well, so the mask and the hit test
 * follow the bitmap shown. Painting composes the parent's background, the state's bitmap, the text
 * and a focus frame off-screen. Radio buttons with the same parent and group number uncheck each
 * other through a registered custom event.
 */
#include "skin/cfxbutton.h"

#include "skin/artwork.h"
#include "skin/regionfrombitmap.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace skin {

namespace {

// Every state, walked when the widest border is needed; the order follows looks_, where index is
// the state minus 260.
constexpr std::array<CFxButton::State, 4> kStates = {CFxButton::Normal, CFxButton::Pressed,
                                                     CFxButton::Hover, CFxButton::Disabled};

// The look of a disabled button that has no bitmap of its own for it: the normal bitmap in
// grey, faded, with its shape unchanged.
QPixmap greyed(const QPixmap& source) {
    // With no normal bitmap, the disabled look stays null as well.
    if (source.isNull()) {
        return source;
    }
    // ARGB32 makes each pixel one QRgb, so the scan lines can be rewritten in place with their
    // alpha kept.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // For example, a pixel whose grey is 100 becomes 100 + 155 * 2 / 5 = 162 after the
            // lift below.
            const int grey = qGray(line[x]);
            // Lifted towards white so the shape reads as inactive on dark and light skins.
            const int light = grey + (255 - grey) * 2 / 5;
            line[x] = qRgba(light, light, light, qAlpha(line[x]));
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    // Set again from the source, so an @2x bitmap keeps its logical size.
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

} // namespace

// Registered once, on the first call; registerEventType returns the hint 1100 only while it is
// free and another number otherwise, so callers must compare against this function's result.
int CFxButton::groupUncheckEventType() {
    // The group message of radio buttons (WM_USER + 100 on the desktop it comes from).
    static const int type = QEvent::registerEventType(QEvent::User + 100);
    return type;
}

// A button made this way is a plain push button, not push-like.
CFxButton::CFxButton(QWidget* parent) : CFxButton(PushButton, parent) {}

CFxButton::CFxButton(Kind kind, QWidget* parent, bool pushLike) : QAbstractButton(parent) {
    // The button paints every pixel it owns itself; what its shape leaves out belongs to
    // the parent.
    setAttribute(Qt::WA_Hover, true);
    // Lets mouseMoveEvent turn hover on inside the shape even with no mouse button held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    SetKind(kind, pushLike);
}

void CFxButton::SetKind(Kind kind, bool pushLike) {
    kind_ = kind;
    pushLike_ = pushLike;
    // Only check boxes and radio buttons toggle; nextCheckState and checkStateSet then handle
    // their checking.
    setCheckable(kind != PushButton);
    update();
}

void CFxButton::SetBitmaps(int normal, bool fill, int pressed, int hover, int disabled) {
    const qreal ratio = devicePixelRatioF();
    // Numbers of 0 or below give a null pixmap, which the other overload reads as the state having
    // no bitmap of its own.
    auto load = [ratio](int number) { return number > 0 ? bitmap(number, ratio) : QPixmap(); };
    SetBitmaps(load(normal), fill, load(pressed), load(hover), load(disabled));
}

void CFxButton::SetBitmaps(const QPixmap& normal, bool fill, const QPixmap& pressed,
                           const QPixmap& hover, const QPixmap& disabled) {
    // Order normal, pressed, hover, disabled, matching looks_ and index().
    const std::array<QPixmap, 4> given = {normal, pressed, hover, disabled};
    for (std::size_t i = 0; i < given.size(); ++i) {
        Look& target = looks_[i];
        target.own = !given[i].isNull();
        target.bitmap = given[i];
        // With fill, a state without its own bitmap shows the normal one, and Disabled a greyed
        // copy of it, while own stays false; without fill it stays null and that state draws no
        // bitmap.
        if (!target.own && fill) {
            target.bitmap = i == std::size_t(index(Disabled)) ? greyed(normal) : normal;
        }
        // Each shape is made at (0, 0) here and moved to the bitmap's place only when the mask is
        // built.
        target.region = target.bitmap.isNull()
                            ? QRegion()
                            : RegionFromBitmap(target.bitmap, transparent1_, transparent2_);
    }
    // sizeHint follows the normal bitmap, so the layout is told first; refresh then remakes the
    // mask for the current state.
    updateGeometry();
    refresh();
}

QPixmap CFxButton::stateBitmap(State state) const {
    return look(state).bitmap;
}

// Writes one per-state field through a member pointer. The normal state always takes its value;
// each other state takes its own value unless that value equals its sentinel, in which case copy
// chooses between the normal value and leaving it unchanged. For example, SetBorderWidth(3, true)
// leaves all three at their sentinel 2, so every state becomes 3; with copy false they keep what
// they had (-1 at first, read as the normal value). A state therefore cannot be given exactly its
// sentinel.
void CFxButton::setStateAttribute(int Look::*field, int normal, bool copy,
                                  const std::array<int, 3>& others,
                                  const std::array<int, 3>& sentinels) {
    looks_[0].*field = normal;
    for (std::size_t i = 0; i < others.size(); ++i) {
        Look& target = looks_[i + 1];
        if (others[i] != sentinels[i]) {
            target.*field = others[i];
        } else if (copy) {
            target.*field = normal;
        }
    }
    refresh();
}

void CFxButton::SetBorderWidth(int normal, bool copy, int pressed, int hover, int disabled) {
    setStateAttribute(&Look::border, normal, copy, {pressed, hover, disabled},
                      {kKeepBorder, kKeepBorder, kKeepBorder});
}

void CFxButton::SetPlacement(int normal, bool copy, int pressed, int hover, int disabled) {
    setStateAttribute(&Look::placement, normal, copy, {pressed, hover, disabled},
                      {kKeepPlacement, kKeepPlacement, kKeepPlacement});
}

void CFxButton::SetImageOffset(int normal, bool copy, int pressed, int hover, int disabled) {
    // Each state has its own sentinel, so the defaults leave pressed, hover and disabled as they
    // were.
    setStateAttribute(&Look::offset, normal, copy, {pressed, hover, disabled},
                      {kKeepPressedOffset, kKeepHoverOffset, kKeepDisabledOffset});
}

int CFxButton::borderWidth(State state) const {
    const int value = look(state).border;
    // A negative value falls back to the normal state's border, and a negative normal border to 0.
    return value >= 0 ? value : std::max(looks_[0].border, 0);
}

int CFxButton::placement(State state) const {
    const int value = look(state).placement;
    // Chain of fallbacks: the state's value, then the normal one, then PlaceTopLeft, which has
    // none of the centre, right or bottom bits.
    return value >= 0 ? value : (looks_[0].placement >= 0 ? looks_[0].placement : PlaceTopLeft);
}

int CFxButton::imageOffset(State state) const {
    const int value = look(state).offset;
    return value >= 0 ? value : (looks_[0].offset >= 0 ? looks_[0].offset : OffsetNone);
}

void CFxButton::SetAlpha(State state, int alpha) {
    // Clamped, so 300 is stored as 255; paintEvent divides by 255 for the opacity, and the shape
    // is unchanged, so update suffices.
    looks_[index(state)].alpha = std::clamp(alpha, 0, 255);
    update();
}

int CFxButton::alpha(State state) const {
    return look(state).alpha;
}

// Every look's region is rebuilt, since these colours decide which pixels belong to each shape.
void CFxButton::SetTransparentColors(ColorRef first, ColorRef second) {
    transparent1_ = first;
    transparent2_ = second;
    for (Look& target : looks_) {
        target.region = target.bitmap.isNull()
                            ? QRegion()
                            : RegionFromBitmap(target.bitmap, transparent1_, transparent2_);
    }
    refresh();
}

void CFxButton::PrepareShape(int parentBackground, int value, int shapeFlags, bool checked) {
    // Loaded at this button's pixel ratio; paintEvent draws the slice of it that lies at the
    // button's position in its parent.
    parentBackground_ =
        parentBackground > 0 ? bitmap(parentBackground, devicePixelRatioF()) : QPixmap();
    shapeValue_ = value;
    shapeFlags_ = shapeFlags;
    // Push buttons are not checkable, so checked is ignored for them.
    if (kind_ != PushButton) {
        SetCheck(checked);
    }
    refresh();
}

void CFxButton::SetTooltipText(const QString& text) {
    setToolTip(text);
}

void CFxButton::SetBtnCursor(const QCursor& cursor) {
    setCursor(cursor);
}

void CFxButton::SetCheck(bool checked) {
    if (kind_ != PushButton) {
        setChecked(checked);
        update();
    }
}

bool CFxButton::GetCheck() const {
    // A push button reports false whatever isChecked says.
    return kind_ != PushButton && isChecked();
}

// Priority runs disabled, then pressed (held down, or a checked check box or radio button), then
// hover, then normal; a checked radio button under the mouse shows Pressed.
CFxButton::State CFxButton::currentState() const {
    if (!isEnabled()) {
        return Disabled;
    }
    if (isDown() || (kind_ != PushButton && isChecked())) {
        return Pressed;
    }
    if (hover_) {
        return Hover;
    }
    return Normal;
}

QRect CFxButton::bitmapRect(State state) const {
    const QPixmap& pixmap = look(state).bitmap;
    if (pixmap.isNull()) {
        return {};
    }
    // Logical size, so an @2x bitmap is placed by its on-screen size.
    const QSize size = pixmap.deviceIndependentSize().toSize();
    // The drawing area leaves room for the widest border of any state, and one pixel more.
    int widest = 0;
    for (State each : kStates) {
        widest = std::max(widest, borderWidth(each));
    }
    // All states share this inset, so a state with a thinner border does not shift the bitmap; a
    // widest border of 2 on an 80×30 button gives a 74×24 area at (3, 3).
    const QRect area = rect().adjusted(widest + 1, widest + 1, -(widest + 1), -(widest + 1));
    const int where = placement(state);
    int x = area.left();
    // Centre wins over right, and neither leaves the bitmap at the left edge; a 20-pixel bitmap
    // centred in that 74-wide area goes to x = 3 + 27 = 30.
    if (where & PlaceCenterH) {
        x = area.left() + (area.width() - size.width()) / 2;
    } else if (where & PlaceRight) {
        // right() is the last pixel column, hence the + 1.
        x = area.right() + 1 - size.width();
    }
    int y = area.top();
    if (where & PlaceCenterV) {
        y = area.top() + (area.height() - size.height()) / 2;
    } else if (where & PlaceBottom) {
        y = area.bottom() + 1 - size.height();
    }
    switch (imageOffset(state)) {
    case OffsetUpLeft:
        x -= 1;
        y -= 1;
        break;
    case OffsetDownRight:
        x += 1;
        y += 1;
        break;
    default:
        break;
    }
    return QRect(QPoint(x, y), size);
}

QRegion CFxButton::shape() const {
    const State state = currentState();
    // Bitmap shapes take precedence over the rounded shape when both flags are set; an empty
    // region for the state means no mask.
    if (shapeFlags_ & kShapeFromBitmap) {
        const Look& current = look(state);
        if (current.region.isEmpty()) {
            return {};
        }
        // The region is moved to where the bitmap is drawn and clipped to the button.
        return current.region.translated(bitmapRect(state).topLeft()) & QRegion(rect());
    }
    if ((shapeFlags_ & kShapeRoundRect) && shapeValue_ > 0) {
        // Two crossing rectangles plus four corner circles; the diameter is capped by width and
        // height, so radius 10 on a 40×16 button gives diameter 16.
        const int diameter = std::min({2 * shapeValue_, width(), height()});
        QRegion rounded(rect().adjusted(diameter / 2, 0, -diameter / 2, 0));
        rounded += QRegion(rect().adjusted(0, diameter / 2, 0, -diameter / 2));
        const QRect corner(0, 0, diameter, diameter);
        rounded += QRegion(corner, QRegion::Ellipse);
        rounded += QRegion(corner.translated(width() - diameter, 0), QRegion::Ellipse);
        rounded += QRegion(corner.translated(0, height() - diameter), QRegion::Ellipse);
        rounded +=
            QRegion(corner.translated(width() - diameter, height() - diameter), QRegion::Ellipse);
        return rounded;
    }
    // Neither flag applies: the button stays rectangular.
    return {};
}

void CFxButton::refresh() {
    const QRegion region = shape();
    // An empty shape clears any mask; the mask is only changed when it differs, then the button
    // repaints.
    if (region.isEmpty()) {
        if (!mask().isEmpty()) {
            clearMask();
        }
    } else if (region != mask()) {
        setMask(region);
    }
    update();
}

QSize CFxButton::sizeHint() const {
    const QPixmap& normal = looks_[0].bitmap;
    // Without a normal bitmap the hint is a fixed 75×23; otherwise it is the bitmap's logical
    // size.
    return normal.isNull() ? QSize(75, 23) : normal.deviceIndependentSize().toSize();
}

bool CFxButton::hitButton(const QPoint& pos) const {
    const QRegion region = shape();
    // A shaped button takes clicks only inside its region; a square one takes its whole rectangle.
    return region.isEmpty() ? rect().contains(pos) : region.contains(pos);
}

void CFxButton::paintEvent(QPaintEvent*) {
    // One off-screen image per paint: the screen only ever sees the finished button.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels, so an 80×30 button at ratio 2 gets a 160×60 buffer, then tagged with
    // the ratio so painting stays in logical units.
    QImage buffer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(ratio);
    buffer.fill(Qt::transparent);
    {
        QPainter painter(&buffer);
        if (!parentBackground_.isNull()) {
            // The source rectangle is the button's position and size in its parent, scaled to the
            // background's device pixels.
            const qreal scale = parentBackground_.devicePixelRatio();
            painter.drawPixmap(QRectF(rect()), parentBackground_,
                               QRectF(QPointF(pos()) * scale, QSizeF(size()) * scale));
        }
        const State state = currentState();
        const Look& current = look(state);
        if (!current.bitmap.isNull()) {
            // Opacity comes from the state's alpha, 255 being fully opaque, and is reset so text
            // and frame draw solid.
            painter.setOpacity(current.alpha / 255.0);
            painter.drawPixmap(bitmapRect(state).topLeft(), current.bitmap);
            painter.setOpacity(1.0);
        }
        if (!text().isEmpty()) {
            // The Disabled colour group when disabled, Active otherwise, even in an inactive
            // window.
            painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::ButtonText));
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
        }
        // keyboardFocus_ limits the frame to focus reached by Tab, Shift+Tab or a shortcut, so a
        // button focused by a click shows none.
        if (keyboardFocus_ && hasFocus()) {
            // Dots of the highlight colour on a white line: seen on a light bitmap and on a dark
            // one alike.
            const QRect frame = rect().adjusted(2, 2, -3, -3);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Qt::white, 1));
            painter.drawRect(frame);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
            painter.drawRect(frame);
        }
    }
    QPainter screen(this);
    screen.drawImage(QPoint(0, 0), buffer);
}

void CFxButton::checkStateSet() {
    QAbstractButton::checkStateSet();
    // Checking a radio button through setChecked or SetCheck unchecks the others of its group.
    if (kind_ == RadioButton && isChecked()) {
        uncheckGroup();
    }
    refresh();
}

void CFxButton::nextCheckState() {
    if (kind_ == RadioButton) {
        // A click or the space bar checks a radio button, never unchecks it. The framework
        // skips checkStateSet on this path, so the group hears of it here.
        setChecked(true);
        uncheckGroup();
        return;
    }
    QAbstractButton::nextCheckState();
}

void CFxButton::uncheckGroup() {
    if (!parentWidget()) {
        return;
    }
    // Only direct children of the same parent are searched, so a group never spans two parents.
    const auto siblings = parentWidget()->findChildren<CFxButton*>(Qt::FindDirectChildrenOnly);
    for (CFxButton* other : siblings) {
        if (other != this && other->kind_ == RadioButton && other->group_ == group_) {
            QEvent message{QEvent::Type(groupUncheckEventType())};
            // Sent synchronously: the other buttons are unchecked before this call returns.
            QCoreApplication::sendEvent(other, &message);
        }
    }
}

bool CFxButton::event(QEvent* event) {
    // Each receiver unchecks itself, and the event is consumed whether or not it was checked.
    if (event->type() == groupUncheckEventType()) {
        if (isChecked()) {
            setChecked(false);
            update();
        }
        return true;
    }
    return QAbstractButton::event(event);
}

void CFxButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // The hover sound and the refresh happen only when hover was not already set, for instance by
    // a mouse move.
    if (!hover_) {
        hover_ = true;
        if (!hoverSound_.isEmpty()) {
            emit soundRequested(hoverSound_);
        }
        refresh();
    }
}

void CFxButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_ = false;
    refresh();
}

void CFxButton::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    // The base handler sets the button down only for a press it accepts inside hitButton, so a
    // press on a transparent part plays no sound.
    if (isDown()) {
        hover_ = true;
        if (!clickSound_.isEmpty()) {
            emit soundRequested(clickSound_);
        }
        refresh();
    }
}

void CFxButton::mouseMoveEvent(QMouseEvent* event) {
    QAbstractButton::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton) {
        // While pressed, the mouse is "over" the button only inside its shape: dragged off it
        // shows the normal bitmap, dragged back the pressed one.
        const bool inside = hitButton(event->position().toPoint());
        if (inside != hover_) {
            hover_ = inside;
            refresh();
        }
    } else if (!hover_ && hitButton(event->position().toPoint())) {
        hover_ = true;
        refresh();
    }
}

void CFxButton::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractButton::mouseReleaseEvent(event);
    // After release, hover is whatever hitButton says about the release point.
    hover_ = hitButton(event->position().toPoint());
    refresh();
}

void CFxButton::focusInEvent(QFocusEvent* event) {
    // Set before the base handler and update, so the first paint after focusing already knows
    // whether to draw the frame.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason ||
                     event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void CFxButton::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void CFxButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // Enabling or disabling switches to or from the Disabled look, whose shape may differ.
    if (event->type() == QEvent::EnabledChange) {
        refresh();
    }
}

void CFxButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The mask and the bitmap's placement both depend on the button's size.
    refresh();
}

} // namespace skin
