#pragma once
// The colours the main window draws with where it has no artwork: one meaning, one colour, as
// on the pictures and the notification icons, all taken from the artwork's palette
// (artwork.json).
#include <QColor>

#include "skin/artworkpalette.h"

namespace shell::palette {

namespace art = skin::artpalette;

inline const QColor kSurface{QColor::fromRgb(art::kSurface)};
inline const QColor kPanel{QColor::fromRgb(art::kStatusBar)};
inline const QColor kBorder{QColor::fromRgb(art::kFrame)};
inline const QColor kHover{QColor::fromRgb(art::kHover)};
inline const QColor kText{QColor::fromRgb(art::kInk)};
inline const QColor kMuted{QColor::fromRgb(art::kInkSoft)};
inline const QColor kBrand{QColor::fromRgb(art::kBrand)};   // headers, public zone
inline const QColor kSecure{QColor::fromRgb(art::kGreen)};  // secure zone open
inline const QColor kLocked{QColor::fromRgb(art::kSlate)};  // secure zone locked
inline const QColor kProtect{QColor::fromRgb(art::kAmber)}; // write-protect
inline const QColor kNoDrive{QColor::fromRgb(art::kGrey)};  // no drive
inline const QColor kNoAnswer{QColor::fromRgb(art::kRed)};  // no answer

} // namespace shell::palette
