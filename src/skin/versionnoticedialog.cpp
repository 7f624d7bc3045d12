/*
 * Builds the version notice from PopupDialog parts placed at fixed positions: two pictures, the
 * version line, the download text and two buttons. The confirm button answers 1, takes the focus,
 * and cancel answers 2.
 */
#include "skin/versionnoticedialog.h"

#include "skin/cfxbutton.h"
#include "skin/cfxlabel.h"
#include <QAbstractButton>
#include <QLabel>

namespace skin {

// The spacing inside the literal is kept as is; the address appended is the bare one, not the page
// given to the browser.
QString VersionNoticeDialog::downloadText() {
    return QStringLiteral("To download the latest version of this software  go to :  ") +
           QString::fromLatin1(kDownloadAddress);
}

VersionNoticeDialog::VersionNoticeDialog(QWidget* parent, DisplayMetrics metrics)
    : PopupDialog(parent, kMessageBackground, metrics) {
    addPicture(1098, 408, QRect(30, 15, 94, 9));
    addPicture(2112, 448, QRect(15, 70, 32, 32));
    addMessageLabel(1102, QRect(60, 55, 200, 15), QString::fromLatin1(kVersionText), Qt::black);
    addMessageLabel(1101, QRect(60, 80, 200, 45), downloadText(), Qt::black);
    addButton(kIdFirstButton, kConfirmButton, QRect(40, 150, 65, 24), 1)->setFocus();
    addButton(kIdSecondButton, kCancelButton, QRect(150, 150, 91, 24), 2);
    setKeysSwallowed(true);
}

} // namespace skin
