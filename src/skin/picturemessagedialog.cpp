/*
 * Builds the volume-in-use message: default title and icon, the picture itself, and one confirm
 * button that closes with 1. Return, Enter and Escape are swallowed.
 */
#include "skin/picturemessagedialog.h"

#include "skin/cfxbutton.h"
#include "skin/cfxlabel.h"
#include <QAbstractButton>
#include <QLabel>

#include "skin/cfxmessagedialog.h"

namespace skin {

PictureMessageDialog::PictureMessageDialog(QWidget* parent, DisplayMetrics metrics)
    : PopupDialog(parent, kMessageBackground, metrics) {
    addPicture(2111, kDefaultTitleBitmap, QRect(30, 15, 148, 10));
    addPicture(2112, kDefaultIconBitmap, QRect(50, 70, 30, 30));
    picture_ = addPicture(2113, kVolumeInUsePicture, QRect(90, 60, 136, 50));
    addButton(kIdSingleButton, kConfirmButton, QRect(110, 150, 65, 24), 1)->setFocus();
    setKeysSwallowed(true);
}

void PictureMessageDialog::setFallbackText(const QString& text) {
    if (!picture_->pixmap().isNull()) {
        return;
    }
    // The empty picture label is deleted and a message label takes its place and id, so the words
    // appear where the bitmap would be.
    delete picture_;
    picture_ = addMessageLabel(2113, QRect(90, 60, 150, 80), text, Qt::black);
}

} // namespace skin
