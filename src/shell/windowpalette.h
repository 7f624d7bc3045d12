#pragma once
// The colours the main window draws with where it has no artwork: one meaning, one colour, as
// on the pictures and the notification icons.
#include <QColor>

namespace shell::palette {

inline const QColor kSurface{0xfb, 0xfc, 0xfe};
inline const QColor kPanel{0xf1, 0xf4, 0xf9};
inline const QColor kBorder{0xd3, 0xda, 0xe6};
inline const QColor kHover{0xe8, 0xf0, 0xfc};
inline const QColor kText{0x1f, 0x2a, 0x3a};
inline const QColor kMuted{0x6b, 0x77, 0x88};
inline const QColor kBrand{0x1f, 0x6f, 0xd6};    // headers, public zone
inline const QColor kSecure{0x2e, 0x9d, 0x5b};   // secure zone open
inline const QColor kLocked{0x5b, 0x6b, 0x80};   // secure zone locked
inline const QColor kProtect{0xe0, 0x9a, 0x1b};  // write-protect
inline const QColor kNoDrive{0xa4, 0xad, 0xba};  // no drive
inline const QColor kNoAnswer{0xd1, 0x43, 0x43}; // no answer

} // namespace shell::palette
