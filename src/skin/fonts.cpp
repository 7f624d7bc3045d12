#include "skin/fonts.h"

namespace skin {

QString mapFaceName(const QString& faceName) {
    // Liberation Sans has the advance widths of Arial, so texts laid out for the dialogs' boxes
    // fit as they were measured; the old bitmap faces are drawn with it too.
    static const char* const kSansFaces[] = {"MS Sans Serif", "Helve", "Arial", "MS Shell Dlg"};
    for (const char* face : kSansFaces) {
        if (faceName.compare(QLatin1String(face), Qt::CaseInsensitive) == 0) {
            return QStringLiteral("Liberation Sans");
        }
    }
    return faceName;
}

} // namespace skin
