#pragma once
// The type faces the dialogs name, mapped once onto free faces of the same metrics.
#include <QString>

namespace skin {

// "MS Sans Serif", "Helve" and "Arial" (any case) become the installed metric-compatible face;
// other names are kept.
QString mapFaceName(const QString& faceName);

} // namespace skin
