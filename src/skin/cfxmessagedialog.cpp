/*
 * Builds the one-text message dialog. Its setters only record the title and icon numbers and the
 * button choice; the first showEvent applies them through initialise. Focus, by contrast, is
 * chosen again on every show.
 */
#include "skin/cfxmessagedialog.h"

#include "skin/cfxbutton.h"
#include "skin/cfxlabel.h"
#include <QAbstractButton>
#include <QLabel>
#include <QShowEvent>

namespace skin {

CFxMessageDialog::CFxMessageDialog(QWidget* parent, DisplayMetrics metrics)
    : PopupDialog(parent, kMessageBackground, metrics) {
    title_ = addPicture(1098, kDefaultTitleBitmap, QRect(30, 15, 148, 10));
    icon_ = addPicture(2112, kDefaultIconBitmap, QRect(50, 70, 30, 30));
    text_ = addMessageLabel(2113, QRect(90, 60, 150, 90), QString(), Qt::black);
    addButton(kIdFirstButton, kConfirmButton, QRect(40, 150, 65, 24), 1);
    addButton(kIdSecondButton, kCancelButton, QRect(150, 150, 91, 24), 2);
    addButton(kIdSingleButton, kConfirmButton, QRect(110, 150, 65, 24), 1);
    setKeysSwallowed(true);
}

void CFxMessageDialog::SetText(const QString& text) {
    text_->setText(labelText(text));
}

void CFxMessageDialog::SetTitleBitmap(int number) {
    // The number is only stored and takes effect at the first show, so a call after that changes
    // nothing on screen.
    titleBitmap_ = number;
}

void CFxMessageDialog::SetIconBitmap(int number) {
    iconBitmap_ = number;
}

// Stored only; like the bitmap numbers, it has an effect only before the first show.
void CFxMessageDialog::SetSingleButton() {
    singleButton_ = true;
}

void CFxMessageDialog::SetFocusSecond() {
    focusSecond_ = true;
}

int CFxMessageDialog::DoModal() {
    return exec();
}

void CFxMessageDialog::initialise() {
    initialised_ = true;
    if (titleBitmap_ != 0) {
        setPicture(title_, titleBitmap_);
    }
    if (iconBitmap_ != 0) {
        setPicture(icon_, iconBitmap_);
    }
    // All three buttons already exist; these lines keep only the chosen layout visible.
    button(kIdFirstButton)->setVisible(!singleButton_);
    button(kIdSecondButton)->setVisible(!singleButton_);
    button(kIdSingleButton)->setVisible(singleButton_);
}

void CFxMessageDialog::showEvent(QShowEvent* event) {
    // initialise runs once, so later shows keep the pictures and button layout of the first show.
    if (!initialised_) {
        initialise();
    }
    PopupDialog::showEvent(event);
    // Focus is chosen on every show; the second button is skipped in single-button mode because it
    // is hidden.
    if (focusSecond_ && !singleButton_) {
        button(kIdSecondButton)->setFocus();
    } else {
        button(singleButton_ ? kIdSingleButton : kIdFirstButton)->setFocus();
    }
}

} // namespace skin
