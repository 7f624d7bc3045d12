#pragma once
// The shape of a skinned control, taken from its bitmap.
#include "skin/colorref.h"

#include <QImage>
#include <QPixmap>
#include <QRegion>

namespace skin {

// Collects, row by row, the runs of pixels that are neither of the two transparent colours
// (kNoColor: that slot matches nothing) and not fully transparent in their alpha channel, and
// joins them into one region. The region is in the image's logical pixels (its pixel size
// divided by its device pixel ratio); a logical pixel is part of it when any device pixel it
// covers is.
QRegion RegionFromBitmap(const QImage& image, ColorRef transparent1, ColorRef transparent2);
QRegion RegionFromBitmap(const QPixmap& pixmap, ColorRef transparent1, ColorRef transparent2);

} // namespace skin
