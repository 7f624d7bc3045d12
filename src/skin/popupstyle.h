#pragma once
// The few colours the pop-ups draw with themselves (the rest is artwork); the artwork's palette.
#include <QColor>

namespace skin::popupstyle {

inline const QColor kBrand(0x2e, 0x6b, 0xe6);     // headers, the selected thing, progress
inline const QColor kSurface(0xf5, 0xf7, 0xfa);   // near-white surface
inline const QColor kTint(0xf3, 0xf7, 0xfe);      // the title band
inline const QColor kBorder(0xc6, 0xd0, 0xdd);    // thin frames
inline const QColor kLine(0xdc, 0xe3, 0xec);      // quieter lines
inline const QColor kText(0x1e, 0x27, 0x33);      // body text
inline const QColor kMutedText(0x5a, 0x66, 0x77); // secondary text
inline const QColor kTrack(0xe4, 0xe9, 0xf0);     // empty part of a bar
inline const QColor kSecure(0x1c, 0x9a, 0x68);    // the secure zone (open)
inline const QColor kAlert(0xff, 0x00, 0x00);     // the first text of a two-text message

} // namespace skin::popupstyle
