#include "skin/artwork.h"

#include <QFile>

#include <mutex>

// The pictures are compiled into this library as the resource "artwork"; a static library's
// resource must be registered by name, or the linker may leave it out.
static void registerArtwork() {
    Q_INIT_RESOURCE(artwork);
}

namespace skin {

namespace {

void ensureRegistered() {
    static std::once_flag once;
    std::call_once(once, registerArtwork);
}

} // namespace

QPixmap bitmap(int number, qreal devicePixelRatio) {
    ensureRegistered();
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
    ensureRegistered();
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
