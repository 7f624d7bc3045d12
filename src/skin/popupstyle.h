#pragma once
// The few colours and sizes the pop-up dialogs draw with themselves (the rest is artwork).
#include <QColor>

namespace skin::popupstyle {

inline const QColor kBrand(0x1f, 0x6f, 0xd1);     // headers, the selected thing, progress
inline const QColor kSurface(0xfb, 0xfc, 0xfd);   // near-white surface
inline const QColor kBorder(0xd5, 0xdb, 0xe3);    // thin borders
inline const QColor kText(0x1d, 0x25, 0x30);      // body text
inline const QColor kMutedText(0x5b, 0x66, 0x75); // secondary text
inline const QColor kTrack(0xe4, 0xe9, 0xf0);     // empty part of a bar
inline const QColor kAlert(0xff, 0x00, 0x00);     // the first text of a two-text message

} // namespace skin::popupstyle
