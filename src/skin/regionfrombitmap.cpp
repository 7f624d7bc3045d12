#include "skin/regionfrombitmap.h"

#include <cmath>
#include <vector>

namespace skin {

namespace {

bool isTransparent(QRgb pixel, ColorRef transparent1, ColorRef transparent2) {
    if (qAlpha(pixel) == 0) {
        return true;
    }
    const ColorRef colour = rgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
    return (isColor(transparent1) && colour == transparent1) ||
           (isColor(transparent2) && colour == transparent2);
}

} // namespace

QRegion RegionFromBitmap(const QImage& source, ColorRef transparent1, ColorRef transparent2) {
    if (source.isNull()) {
        return {};
    }
    // Work on logical pixels: a high-resolution bitmap is sampled down (nearest pixel), so
    // the shape's rectangles line up with the widget co-ordinates the mask is given in.
    const qreal ratio = source.devicePixelRatio() > 0 ? source.devicePixelRatio() : 1.0;
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (ratio != 1.0) {
        const QSize logical(int(std::lround(image.width() / ratio)),
                            int(std::lround(image.height() / ratio)));
        image = image.scaled(logical, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    std::vector<QRect> runs;
    runs.reserve(40);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int start = -1;
        for (int x = 0; x <= image.width(); ++x) {
            const bool solid =
                x < image.width() && !isTransparent(line[x], transparent1, transparent2);
            if (solid && start < 0) {
                start = x;
            } else if (!solid && start >= 0) {
                runs.emplace_back(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    QRegion region;
    region.setRects(runs.data(), int(runs.size()));
    return region;
}

QRegion RegionFromBitmap(const QPixmap& pixmap, ColorRef transparent1, ColorRef transparent2) {
    return RegionFromBitmap(pixmap.toImage(), transparent1, transparent2);
}

} // namespace skin
