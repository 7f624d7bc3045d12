#include "skin/artwork.h"

#include <QFile>

namespace skin {

QPixmap bitmap(int number, qreal devicePixelRatio) {
    const bool doubled = devicePixelRatio >= 1.5;
    QPixmap pixmap;
    if (doubled && pixmap.load(QStringLiteral(":/art/%1@2x.png").arg(number))) {
        pixmap.setDevicePixelRatio(2.0);
        return pixmap;
    }
    pixmap.load(QStringLiteral(":/art/%1.png").arg(number));
    return pixmap;
}

QIcon icon(int number) {
    QIcon result;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral(":/art/icon-%1-%2.png").arg(number).arg(size);
        if (QFile::exists(path)) {
            result.addFile(path, QSize(size, size));
        }
    }
    return result;
}

} // namespace skin
