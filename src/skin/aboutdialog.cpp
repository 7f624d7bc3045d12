/*
 * Lays out the about box on the message background in fixed pixel rectangles: a title picture, the
 * program mark, the name, the version, a description and one confirm button that starts with the
 * focus.
 */
#include "skin/aboutdialog.h"

#include "skin/cfxbutton.h"
#include "skin/cfxlabel.h"
#include <QAbstractButton>
#include <QLabel>

#include "skin/artwork.h"
#include "skin/fonts.h"
#include "skin/popupstyle.h"
#include "skin/versionnoticedialog.h"

namespace skin {

AboutDialog::AboutDialog(QWidget* parent, DisplayMetrics metrics)
    : PopupDialog(parent, kMessageBackground, metrics) {
    setWindowTitle(QStringLiteral("About Zentrik"));
    addPicture(1098, 414, QRect(30, 15, 148, 10));
    QLabel* mark = addPicture(2112, 415, QRect(24, 52, 48, 48));
    // Bitmap 2112 may not load; icon 128, rendered at this screen's pixel ratio, then fills the
    // same 48-pixel mark.
    if (mark->pixmap().isNull()) {
        mark->setPixmap(skin::icon(128).pixmap(QSize(48, 48), devicePixelRatioF()));
    }
    auto* name = new QLabel(QStringLiteral("Corvane Zentrik"), this);
    name->setGeometry(90, 50, 170, 22);
    QFont nameFace(mapFaceName(QStringLiteral("Arial")));
    // Half again the message point size (a message size of 8 points asks for 12), turned into a
    // pixel height by pixelHeight.
    nameFace.setPixelSize(pixelHeight(messagePointSize() * 1.5));
    nameFace.setBold(true);
    name->setFont(nameFace);
    QPalette brand = name->palette();
    brand.setColor(QPalette::WindowText, popupstyle::kBrand);
    name->setPalette(brand);
    addMessageLabel(1102, QRect(90, 76, 170, 15), QString::fromLatin1(kVersionText), Qt::black);
    QLabel* what =
        addMessageLabel(1101, QRect(90, 96, 170, 44),
                        QStringLiteral("The companion program of the Corvane Velmo Drive."),
                        popupstyle::kMutedText);
    // Set explicitly so the description shows a plain weight, whatever weight addMessageLabel gave
    // it.
    QFont plain = what->font();
    plain.setBold(false);
    what->setFont(plain);
    addButton(kIdSingleButton, kConfirmButton, QRect(110, 150, 65, 24), 1)->setFocus();
    setKeysSwallowed(true);
}

} // namespace skin
