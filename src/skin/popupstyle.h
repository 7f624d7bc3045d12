#pragma once
// The few colours the pop-ups draw with themselves (the rest is artwork), by what they mean;
// every one is a colour of the artwork's palette (artwork.json), so the drawn parts and the
// bitmaps never drift apart.
#include <QColor>

#include "skin/artworkpalette.h"

namespace skin::popupstyle {

inline const QColor kBrand{QColor::fromRgb(artpalette::kBrand)}; // headers, the selected thing
inline const QColor kBrandHover{QColor::fromRgb(artpalette::kBrandHover)};
inline const QColor kBrandDark{QColor::fromRgb(artpalette::kBrandDark)};   // pressed, titles
inline const QColor kBrandSoft{QColor::fromRgb(artpalette::kBrandSoft)};   // a light hover tint
inline const QColor kBrandSoft2{QColor::fromRgb(artpalette::kBrandSoft2)}; // a pressed tint
inline const QColor kWhite{QColor::fromRgb(artpalette::kWhite)};           // body, text boxes
inline const QColor kSurface{QColor::fromRgb(artpalette::kSurface)};       // near-white surface
inline const QColor kTint{QColor::fromRgb(artpalette::kTint)};             // the title band
inline const QColor kBorder{QColor::fromRgb(artpalette::kFrame)};          // thin frames
inline const QColor kLine{QColor::fromRgb(artpalette::kLine)};             // quieter lines
inline const QColor kText{QColor::fromRgb(artpalette::kInk)};              // body text
inline const QColor kMutedText{QColor::fromRgb(artpalette::kInkSoft)};     // secondary text
inline const QColor kFadedText{QColor::fromRgb(artpalette::kGrey)};        // disabled text
inline const QColor kTrack{QColor::fromRgb(artpalette::kGreySoft)}; // empty bar, disabled face
inline const QColor kSecure{QColor::fromRgb(artpalette::kGreen)};   // the secure zone (open)
// The first text of a two-text message is pure red, as the message's design asks; it is no
// state of the drive, so it is not the palette's red.
inline const QColor kAlert{0xff, 0x00, 0x00};

} // namespace skin::popupstyle
