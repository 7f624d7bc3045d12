#pragma once
// The type faces the dialogs name, mapped once onto free faces of the same metrics, and the
// conversion of a point size into the pixel height the dialogs draw with.
#include <QFont>
#include <QString>

class QWidget;

namespace skin {

// "MS Sans Serif", "Helve" and "Arial" (any case) become the installed metric-compatible face;
// other names are kept.
QString mapFaceName(const QString& faceName);

// The longest face name a control keeps.
inline constexpr int kMaxFaceNameLength = 31;

// The height in pixels of a font of that point size on a screen of that many pixels per inch
// (size x dpi / 72, rounded).
int pixelHeight(double pointSize, double dpi);

// The screen's pixels per inch, vertically and horizontally, for that widget (the primary
// screen when the widget is null or not yet placed).
double screenDpiY(const QWidget* widget = nullptr);
double screenDpiX(const QWidget* widget = nullptr);

// The face (mapped, name cut to 31 characters) at the pixel height of that point size on that
// screen, bold (weight 700) or normal (400).
QFont faceFont(const QString& faceName, double pointSize, bool bold, double dpi);

} // namespace skin
