/*
 * Paints a stored background pixmap under the dialog in one of five modes, and moves the window
 * when the left button drags its surface. SetBackground and SetBackgroundMode both store their
 * value, call fitToBackground and schedule a repaint, so calling them in either order gives the
 * same result. fitToBackground fixes the window to the pixmap's size, but only in Fit mode. A drag
 * is first handed to the window manager through startSystemMove. Only when that is refused do the
 * press, move and release handlers follow the mouse themselves, sharing dragging_ and dragOffset_.
 */
#include "skin/cfxdialog.h"

#include "skin/artwork.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace skin {

CFxDialog::CFxDialog(QWidget* parent) : TrayDialog(parent) {
    // The skin draws the whole window, caption included; the surface drag replaces the
    // caption's.
    setWindowFlag(Qt::FramelessWindowHint, true);
}

bool CFxDialog::SetBackground(int bitmapNumber) {
    // A number of 0 or below skips loading and passes a null pixmap, which clears the background;
    // otherwise the bitmap is requested at this widget's device pixel ratio.
    return SetBackground(bitmapNumber > 0 ? bitmap(bitmapNumber, devicePixelRatioF()) : QPixmap());
}

bool CFxDialog::SetBackground(const QPixmap& bitmap) {
    background_ = bitmap;
    fitToBackground();
    update();
    // The result only says whether a pixmap is now set; a null pixmap still replaces the old one,
    // and the window keeps its current size.
    return !background_.isNull();
}

void CFxDialog::SetBackgroundMode(int mode) {
    // An out-of-range mode changes neither mode_ nor the window.
    if (mode < BackgroundOnce || mode > BackgroundFit) {
        return;
    }
    mode_ = mode;
    // Switching to Fit applies the fixed size at once; switching to another mode leaves any fixed
    // size already set in place.
    fitToBackground();
    update();
}

QSize CFxDialog::backgroundSize() const {
    // deviceIndependentSize divides by the pixmap's pixel ratio: a 400x300 pixmap at ratio 2 gives
    // 200x150 in window units.
    return background_.isNull() ? QSize() : background_.deviceIndependentSize().toSize();
}

void CFxDialog::fitToBackground() {
    if (mode_ != BackgroundFit || background_.isNull()) {
        return;
    }
    // Exactly the bitmap's size, whatever size the window was given; the top-left corner (and
    // so the position) stays.
    setFixedSize(backgroundSize());
}

void CFxDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The palette's window colour shows wherever the bitmap does not reach, for example around it
    // in Once or Center mode on a larger window.
    painter.fillRect(rect(), palette().window());
    if (background_.isNull()) {
        return;
    }
    const QSize size = backgroundSize();
    switch (mode_) {
    case BackgroundTile:
        painter.drawTiledPixmap(rect(), background_);
        break;
    case BackgroundCenter:
        // When the bitmap is larger than the window the offsets go negative, so its middle stays
        // in view: a 300-wide bitmap in a 200-wide window starts at x = -50.
        painter.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2,
                           background_);
        break;
    case BackgroundStretch:
        painter.drawPixmap(rect(), background_);
        break;
    default:
        painter.drawPixmap(0, 0, background_);
        break;
    }
}

void CFxDialog::resizeEvent(QResizeEvent* event) {
    TrayDialog::resizeEvent(event);
    // Tile, Center and Stretch depend on the window size, so the whole surface is repainted after
    // a resize.
    if (!background_.isNull()) {
        update();
    }
}

void CFxDialog::mousePressEvent(QMouseEvent* event) {
    // Other buttons, a disabled drag, or a press on a dialog embedded as a child widget go to the
    // base handler unchanged.
    if (!drag_ || event->button() != Qt::LeftButton || !isWindow()) {
        TrayDialog::mousePressEvent(event);
        return;
    }
    event->accept();
    // The window manager moves the window where it can; otherwise the window follows the
    // mouse itself.
    if (windowHandle() && windowHandle()->startSystemMove()) {
        // When the system move starts, dragging_ stays false, so the following move and release
        // events go to the base class.
        return;
    }
    dragging_ = true;
    // The cursor's offset from the frame's top-left corner is kept so that each move puts the
    // grabbed point back under the cursor; frameGeometry is used because move() positions the
    // frame.
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CFxDialog::mouseMoveEvent(QMouseEvent* event) {
    // Also requiring the left button to be held stops the window from following the mouse once
    // that button is no longer down.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    TrayDialog::mouseMoveEvent(event);
}

void CFxDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        event->accept();
        return;
    }
    TrayDialog::mouseReleaseEvent(event);
}

} // namespace skin
