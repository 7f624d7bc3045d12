#pragma once
// The colours the main window draws with itself (its texts, the usage bar, the plain surface
// where the background bitmap is missing): the artwork's palette, so what the window draws
// and what the bitmaps show are one.
#include <QColor>

namespace shell::palette {

inline const QColor kSurface{0xf5, 0xf7, 0xfa}; // surface
inline const QColor kPanel{0xeb, 0xef, 0xf5};   // status bar
inline const QColor kBorder{0xdc, 0xe3, 0xec};  // line
inline const QColor kText{0x1e, 0x27, 0x33};    // ink
inline const QColor kMuted{0x5a, 0x66, 0x77};   // secondary text
inline const QColor kBrand{0x2e, 0x6b, 0xe6};   // headers, public zone
inline const QColor kSecure{0x1c, 0x9a, 0x68};  // secure zone open

} // namespace shell::palette
