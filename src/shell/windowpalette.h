#pragma once
// The colours the main window draws with itself (its texts, the usage bar, the plain surface
// where the background bitmap is missing): the artwork's palette (artwork.json), so what the
// window draws and what the bitmaps show are one.
#include <QColor>

#include "skin/artworkpalette.h"

namespace shell::palette {

namespace art = skin::artpalette;

inline const QColor kSurface{QColor::fromRgb(art::kSurface)};
inline const QColor kPanel{QColor::fromRgb(art::kStatusBar)};
inline const QColor kBorder{QColor::fromRgb(art::kFrame)};
inline const QColor kText{QColor::fromRgb(art::kInk)};
inline const QColor kMuted{QColor::fromRgb(art::kInkSoft)};
inline const QColor kBrand{QColor::fromRgb(art::kBrand)};  // headers, public zone
inline const QColor kSecure{QColor::fromRgb(art::kGreen)}; // secure zone open

} // namespace shell::palette
