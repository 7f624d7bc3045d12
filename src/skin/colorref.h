#pragma once
// Colours as the dialogs give them: 24-bit RGB in the 0x00BBGGRR byte order of the drive
// program's resources. A value with any bit of the top byte set names no colour (the slider's
// and the shapes' "none").
#include <QColor>
#include <cstdint>

namespace skin {

using ColorRef = std::uint32_t;

inline constexpr ColorRef kNoColor = 0xFF000000u;

constexpr ColorRef rgb(int r, int g, int b) {
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr bool isColor(ColorRef value) {
    return (value & 0xFF000000u) == 0;
}

inline QColor toQColor(ColorRef value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}
inline ColorRef toColorRef(const QColor& colour) {
    return rgb(colour.red(), colour.green(), colour.blue());
}

} // namespace skin
