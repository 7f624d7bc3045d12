#include "skin/fonts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace skin {

QString mapFaceName(const QString& faceName) {
    // Liberation Sans has the advance widths of Arial, so texts laid out for the dialogs' boxes
    // fit as they were measured; the old bitmap faces are drawn with it too.
    static const char* const kSansFaces[] = {"MS Sans Serif", "Helve", "Arial", "MS Shell Dlg"};
    for (const char* face : kSansFaces) {
        if (faceName.compare(QLatin1String(face), Qt::CaseInsensitive) == 0) {
            return QStringLiteral("Liberation Sans");
        }
    }
    return faceName;
}

int pixelHeight(double pointSize, double dpi) {
    return int(std::lround(pointSize * dpi / 72.0));
}

namespace {

const QScreen* screenOf(const QWidget* widget) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

double screenDpiY(const QWidget* widget) {
    const QScreen* screen = screenOf(widget);
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

double screenDpiX(const QWidget* widget) {
    const QScreen* screen = screenOf(widget);
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

QFont faceFont(const QString& faceName, double pointSize, bool bold, double dpi) {
    QFont font(mapFaceName(faceName.left(kMaxFaceNameLength)));
    font.setPixelSize(std::max(1, pixelHeight(pointSize, dpi)));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

} // namespace skin
