/*
 * Builds a window-shape region from a bitmap: a pixel counts as solid unless it is fully
 * transparent or matches one of the two key colours. The pixels are first folded into a grid of
 * logical pixels. Each grid row then becomes one-pixel-high rectangles, one for each run of solid
 * cells, and the region is made from all of them at once.
 */
#include "skin/regionfrombitmap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace skin {

namespace {

bool isTransparent(QRgb pixel, ColorRef transparent1, ColorRef transparent2) {
    // Zero alpha always counts as transparent; a key colour is matched only when isColor holds for
    // it.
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
    // Work on logical pixels, the co-ordinates the mask is given in. A logical pixel of a
    // high-resolution bitmap belongs to the shape when any of the device pixels it covers
    // does, so soft edges are never cut off.
    const qreal ratio = source.devicePixelRatio() > 0 ? source.devicePixelRatio() : 1.0;
    // The conversion lets every scan line be read as QRgb values, whatever the source format.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // Rounded up so that no device pixel is lost: a 5-pixel-wide image at ratio 2 gives 3 logical
    // columns, the last covering a single device pixel.
    const int width = int(std::ceil(image.width() / ratio));
    const int height = int(std::ceil(image.height() / ratio));
    std::vector<char> solid(std::size_t(width) * std::size_t(height), 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // min keeps device pixels of the last, partial logical pixel inside the grid.
        const int row = std::min(height - 1, int(y / ratio));
        for (int x = 0; x < image.width(); ++x) {
            if (!isTransparent(line[x], transparent1, transparent2)) {
                solid[std::size_t(row) * std::size_t(width) +
                      std::size_t(std::min(width - 1, int(x / ratio)))] = 1;
            }
        }
    }
    std::vector<QRect> runs;
    runs.reserve(40);
    for (int y = 0; y < height; ++y) {
        const char* line = solid.data() + std::size_t(y) * std::size_t(width);
        int start = -1;
        // x runs up to width inclusive, so a run that reaches the right edge is closed on that
        // extra step.
        for (int x = 0; x <= width; ++x) {
            const bool inside = x < width && line[x];
            if (inside && start < 0) {
                start = x;
            } else if (!inside && start >= 0) {
                // Example: a row 0 1 1 0 1 gives the rectangles (1, y, 2, 1) and (4, y, 1, 1).
                runs.emplace_back(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    QRegion region;
    // The region is built from all the rectangles in one call; a bitmap with no solid pixel gives
    // an empty region.
    region.setRects(runs.data(), int(runs.size()));
    return region;
}

QRegion RegionFromBitmap(const QPixmap& pixmap, ColorRef transparent1, ColorRef transparent2) {
    return RegionFromBitmap(pixmap.toImage(), transparent1, transparent2);
}

} // namespace skin
