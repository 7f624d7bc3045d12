/*
 * Draws a QAbstractButton as a coloured face with an optional icon and caption, and switches to
 * the active colours and icon while it is pressed, hovered or checked. Four colour slots are kept
 * in colours_ and read only by paintEvent. A plain click opens the stored link. Auto-repeat is
 * shared by three parts: the press handler emits the first clicked() and starts timer_, the
 * timer's slot emits the rest, and the release handler stops them and keeps the base class from
 * sending one more click.
 */
#include "skin/cfxiconbutton.h"

#include "skin/artwork.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace skin {

CFxIconButton::CFxIconButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::StrongFocus);
    // Seeds all four slots from the current palette, so every slot holds a colour before any
    // SetColor call.
    SetDefaultColors(false);
    timer_.setInterval(kDefaultRepeatInterval);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Each timeout re-emits clicked() with the current checked state, but only while a held
        // press is repeating.
        if (repeating_) {
            emit clicked(isChecked());
        }
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Repeated clicks and check-box toggles never open the link, because repeating_ is already
        // true when the press and timer emit clicked(); only a plain click does.
        if (!repeating_ && !isCheckable()) {
            openUrl();
        }
    });
}

void CFxIconButton::SetIcon(const QIcon& normal, const QIcon& active) {
    icon_ = normal;
    activeIcon_ = active;
    update();
}

bool CFxIconButton::SetIcon(int normalNumber, int activeNumber) {
    const QIcon normal = skin::icon(normalNumber);
    // An activeNumber of 0 or below gives a null active icon, so the normal icon is shown in every
    // state; the result only reports whether the normal icon loaded.
    SetIcon(normal, activeNumber > 0 ? skin::icon(activeNumber) : QIcon());
    return !normal.isNull();
}

int CFxIconButton::SetColor(int slot, ColorRef colour, bool repaint) {
    // The range is checked before indexing the four-element array, so slot -1 or 4 returns
    // kInvalidSlot and writes nothing.
    if (slot < 0 || slot > 3) {
        return kInvalidSlot;
    }
    colours_[std::size_t(slot)] = colour;
    if (repaint) {
        update();
    }
    return 0;
}

int CFxIconButton::GetColor(int slot, ColorRef* colour) const {
    // A null output pointer is refused the same way as a bad slot.
    if (slot < 0 || slot > 3 || !colour) {
        return kInvalidSlot;
    }
    *colour = colours_[std::size_t(slot)];
    return 0;
}

void CFxIconButton::SetDefaultColors(bool repaint) {
    const ColorRef face = toColorRef(palette().color(QPalette::Button));
    const ColorRef text = toColorRef(palette().color(QPalette::ButtonText));
    colours_ = {face, text, face, text};
    if (repaint) {
        update();
    }
}

void CFxIconButton::SetCheckBox(bool enabled) {
    setCheckable(enabled);
    update();
}

void CFxIconButton::SetURL(const QString& url) {
    // A longer link is cut to its first 259 characters rather than refused.
    url_ = url.left(kMaxUrlLength);
}

void CFxIconButton::openUrl() {
    if (!url_.isEmpty()) {
        // fromUserInput also accepts a link without a scheme, such as a bare host name.
        QDesktopServices::openUrl(QUrl::fromUserInput(url_));
    }
}

void CFxIconButton::SetAutoRepeat(bool enabled, int intervalMs) {
    repeat_ = enabled;
    // An interval of 0 or below falls back to 100 ms. Disabling stops a running timer, but
    // repeating_ stays set until the release clears it.
    timer_.setInterval(intervalMs > 0 ? intervalMs : kDefaultRepeatInterval);
    if (!enabled) {
        timer_.stop();
    }
}

QSize CFxIconButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
    // The width is the text plus 32 for the icon column plus the focus inset on each side; the
    // height is the text height (at least 16) plus 12. For example, a 50x14 caption gives 88x28.
    return QSize(text.width() + 32 + 2 * kFocusInset, std::max(text.height(), 16) + 12);
}

void CFxIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A checked button keeps the active look, which is how check-box mode shows its state.
    const bool active = isDown() || hover_ || isChecked();
    painter.fillRect(rect(), toQColor(colours_[active ? ActiveBack : NormalBack]));
    const QRect inner = rect().adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
    QRect textArea = inner;
    const QIcon& shown = (active && !activeIcon_.isNull()) ? activeIcon_ : icon_;
    if (!shown.isNull()) {
        // The icon is square and at most 32 units, shrinking to the inner height on short buttons;
        // it sits 2 units in from the inner left edge, and the text begins just past it.
        const int side = std::min(inner.height(), 32);
        const QRect iconRect(inner.left() + 2, inner.top() + (inner.height() - side) / 2, side,
                             side);
        shown.paint(&painter, iconRect, Qt::AlignCenter,
                    isEnabled() ? QIcon::Normal : QIcon::Disabled);
        textArea.setLeft(iconRect.right() + 6);
    }
    if (!text().isEmpty()) {
        QColor colour = toQColor(colours_[active ? ActiveText : NormalText]);
        if (!isEnabled()) {
            // Disabled text keeps its colour but drops to alpha 110 of 255.
            colour.setAlpha(110);
        }
        painter.setPen(colour);
        // Text alone is centred; beside an icon it is left-aligned in the space after the icon.
        painter.drawText(textArea,
                         (shown.isNull() ? Qt::AlignCenter : Qt::AlignLeft) | Qt::AlignVCenter |
                             Qt::TextShowMnemonic,
                         text());
    }
    if (hasFocus()) {
        // The focus frame always uses the normal text colour, even while the face shows the active
        // colours.
        painter.setPen(QPen(toQColor(colours_[NormalText]), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(inner.adjusted(0, 0, -1, -1));
    }
}

void CFxIconButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_ = true;
    update();
}

void CFxIconButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_ = false;
    update();
}

void CFxIconButton::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    // This only acts when the base press actually put the button down, that is, when the press
    // landed on the button.
    if (repeat_ && event->button() == Qt::LeftButton && isDown()) {
        // The command goes out at once and then after every interval until the release.
        repeating_ = true;
        emit clicked(isChecked());
        timer_.start();
    }
}

void CFxIconButton::mouseReleaseEvent(QMouseEvent* event) {
    // Skipping the base release stops it from emitting one more clicked() and from toggling a
    // checkable button, so the state it would reset is reset by hand below.
    if (repeating_ && event->button() == Qt::LeftButton) {
        timer_.stop();
        repeating_ = false;
        // The held presses were the clicks; the release only lets the button go.
        setDown(false);
        emit released();
        event->accept();
        update();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

} // namespace skin
