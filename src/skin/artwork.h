#pragma once
// The program's bitmaps and icons, addressed by their resource numbers. Each is rendered at
// build time from its source at scale 1 and 2; the pixmap returned carries the device pixel
// ratio that fits the screen, so it is drawn sharp at both scales.
#include <QIcon>
#include <QPixmap>

namespace skin {

// The bitmap of that number for a screen of the given device pixel ratio (the @2x rendering
// from 1.5 up); a null pixmap when the program has no such bitmap.
QPixmap bitmap(int number, qreal devicePixelRatio = 1.0);
// The icon of that number with every size it was drawn at; a null icon when there is none.
QIcon icon(int number);

} // namespace skin
