/*
 * Supplies pictures, icons and button words when the skin has none for a number. windowPicture and
 * drawnIcon ask the skin first and draw only on a null result. The drawings come from three shape
 * helpers (drive, padlock, shield) sized as fractions of their box, so they scale with the
 * requested size. The tray icon's colour and corner mark are chosen by icon number.
 */
#include "shell/fallbackart.h"

#include <QPainter>
#include <QPainterPath>

#include "shell/traystate.h"
#include "shell/windowpalette.h"
#include "skin/artwork.h"

namespace shell {

namespace {

// A small drive: a rounded body with an activity light.
void drawDrive(QPainter& p, const QRectF& box, const QColor& colour) {
    p.setPen(QPen(colour.darker(120), 1.2));
    p.setBrush(colour.lighter(170));
    // The corner radius and the light's diameter are fractions of the height. For a 20-pixel body
    // the radius is 3.6 and the light is 4.4 across, with one light-width of space to the right
    // edge.
    p.drawRoundedRect(box, box.height() * 0.18, box.height() * 0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const qreal d = box.height() * 0.22;
    p.drawEllipse(QRectF(box.right() - d * 2, box.center().y() - d / 2, d, d));
}

// A padlock, open or closed.
void drawLock(QPainter& p, const QRectF& box, const QColor& colour, bool open) {
    // The shackle's ellipse is 90 % of the box height, and only its upper half is drawn, so it
    // ends where the body begins at 45 %.
    const QRectF body(box.left(), box.top() + box.height() * 0.45, box.width(),
                      box.height() * 0.55);
    QRectF shackle(box.left() + box.width() * 0.2, box.top(), box.width() * 0.6,
                   box.height() * 0.9);
    if (open) {
        // When open, the shackle moves right by 28 % of the width and up by 8 %, so it lifts clear
        // of the body.
        shackle.translate(box.width() * 0.28, -box.height() * 0.08);
    }
    p.setPen(QPen(colour, qMax<qreal>(1.5, box.width() * 0.13)));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree, so 0 to 180 × 16 is the upper half of the ellipse.
    p.drawArc(shackle, 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(body, 2, 2);
}

// A shield, filled when the protection is on.
void drawShield(QPainter& p, const QRectF& box, const QColor& colour, bool filled) {
    QPainterPath path;
    path.moveTo(box.center().x(), box.top());
    path.lineTo(box.right(), box.top() + box.height() * 0.2);
    path.quadTo(box.right(), box.bottom() - box.height() * 0.2, box.center().x(), box.bottom());
    path.quadTo(box.left(), box.bottom() - box.height() * 0.2, box.left(),
                box.top() + box.height() * 0.2);
    path.closeSubpath();
    p.setPen(QPen(colour, 1.4));
    p.setBrush(filled ? colour : QColor(Qt::transparent));
    p.drawPath(path);
}

QColor trayColour(int icon) {
    switch (icon) {
    case kIconSecure:
        return palette::kSecure;
    case kIconSecureProtected:
    case kIconProtected:
        return palette::kProtect;
    case kIconNoTarget:
        return palette::kNoDrive;
    case kIconBusy:
        return palette::kLocked;
    default:
        // Icon numbers without their own colour are drawn in the brand colour.
        return palette::kBrand;
    }
}

QPixmap drawTrayIcon(int icon, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = trayColour(icon);
    const qreal s = size;
    // The drive takes the band from 28 % to 78 % of the height, leaving room for the corner mark.
    drawDrive(p, QRectF(s * 0.06, s * 0.28, s * 0.88, s * 0.5), colour);
    // A mark in the corner for the states that differ by more than colour.
    const QRectF mark(s * 0.55, s * 0.5, s * 0.42, s * 0.45);
    if (icon == kIconSecure || icon == kIconSecureProtected) {
        drawLock(p, mark, palette::kSecure.darker(110), true);
    } else if (icon == kIconProtected) {
        drawShield(p, mark, palette::kProtect.darker(110), true);
    } else if (icon == kIconBusy) {
        p.setPen(QPen(palette::kBrand, s * 0.1, Qt::SolidLine, Qt::RoundCap));
        // Starting at twelve o'clock, a negative span of 270 degrees draws three quarters of a
        // circle clockwise.
        p.drawArc(mark, 90 * 16, -270 * 16);
    } else if (icon == kIconNoTarget) {
        p.setPen(QPen(palette::kMuted, s * 0.1, Qt::SolidLine, Qt::RoundCap));
        // The strike-through runs corner to corner across the whole icon, not just the mark area.
        p.drawLine(QPointF(s * 0.12, s * 0.2), QPointF(s * 0.88, s * 0.86));
    }
    return pixmap;
}

} // namespace

QPixmap windowPicture(int bitmap, QSize size, qreal dpr) {
    QPixmap art = skin::bitmap(bitmap, dpr);
    if (!art.isNull()) {
        return art;
    }
    // The pixmap has size × dpr device pixels and carries the ratio, so the painting below is in
    // logical units of `size`.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // This leaves a 2-pixel margin on each side. The square is the largest one centred in that box
    // and is used for the lock and the shield.
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 2, -2, -2);
    const qreal side = qMin(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    switch (bitmap) {
    case 337: // a drive is the target
        drawDrive(p, box.adjusted(0, box.height() * 0.2, 0, -box.height() * 0.2), palette::kBrand);
        break;
    case 338: // no drive
        drawDrive(p, box.adjusted(0, box.height() * 0.2, 0, -box.height() * 0.2),
                  palette::kNoDrive);
        break;
    case 341: // secure zone locked
        drawLock(p, square, palette::kLocked, false);
        break;
    case 342: // secure zone open
        drawLock(p, square, palette::kSecure, true);
        break;
    case 339: // write-protect off
        drawShield(p, square, palette::kNoDrive, false);
        break;
    case 340: // write-protect on
        drawShield(p, square, palette::kProtect, true);
        break;
    case 416: // the drive picture beside the categories
        drawDrive(p, box.adjusted(0, box.height() * 0.18, 0, -box.height() * 0.18),
                  palette::kBrand);
        break;
    default:
        // Unknown numbers give a null pixmap, and the drawing started above is discarded.
        return {};
    }
    return pixmap;
}

QIcon drawnIcon(int icon) {
    QIcon art = skin::icon(icon);
    if (!art.isNull()) {
        return art;
    }
    QIcon drawn;
    // Several sizes let the notification area take one close to the size it shows.
    for (int size : {16, 22, 24, 32, 48, 64}) {
        drawn.addPixmap(drawTrayIcon(icon, size));
    }
    return drawn;
}

QString fallbackText(int bitmap) {
    switch (bitmap) {
    case 291:
        return QStringLiteral("Drive");
    case 294:
        return QStringLiteral("Security");
    case 297:
        return QStringLiteral("Help");
    case 313:
        return QStringLiteral("Create Boot Disk");
    case 328:
        return QStringLiteral("Resize Zones");
    case 319:
        return QStringLiteral("Format Current Zone");
    case 334:
        return QStringLiteral("Restore Factory Default");
    case 322:
        return QStringLiteral("Log In");
    case 325:
        return QStringLiteral("Log Off");
    case 316:
        return QStringLiteral("Change Password");
    case 449:
        return QStringLiteral("Write-Protect On");
    case 455:
        return QStringLiteral("Write-Protect Off");
    case 398:
        return QStringLiteral("User Guide");
    case 401:
        return QStringLiteral("Latest Version");
    case 404:
        return QStringLiteral("Support Web Page");
    case 305:
        return QStringLiteral("Open");
    case 303:
        return QStringLiteral("Eject Drive");
    case 307:
        return QStringLiteral("Choose Target Drive");
    case 300:
        return QStringLiteral("Hide");
    default:
        return {};
    }
}

} // namespace shell
