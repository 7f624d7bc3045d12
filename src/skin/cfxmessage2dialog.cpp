/*
 * Builds the two-text message dialog from PopupDialog parts: a title picture and an icon picture,
 * two labels and three buttons. showEvent makes either the pair of buttons or the single button
 * visible. Title and icon numbers are applied at once by their setters. The button layout and
 * focus choice are only stored, and are applied each time the dialog is shown.
 */
#include "skin/cfxmessage2dialog.h"

#include "skin/cfxbutton.h"
#include "skin/cfxlabel.h"
#include <QAbstractButton>
#include <QLabel>

#include "skin/cfxmessagedialog.h"
#include "skin/popupstyle.h"

namespace skin {

CFxMessage2Dialog::CFxMessage2Dialog(QWidget* parent, DisplayMetrics metrics)
    : PopupDialog(parent, kMessageBackground, metrics) {
    title_ = addPicture(1098, kDefaultTitleBitmap, QRect(30, 15, 120, 10));
    icon_ = addPicture(2112, kDefaultIconBitmap, QRect(35, 70, 47, 42));
    // The first text's box ends where the second begins, so neither hides the other.
    first_ = addMessageLabel(2113, QRect(90, 50, 160, 50), QString(), popupstyle::kAlert);
    second_ = addMessageLabel(2114, QRect(90, 100, 150, 50), QString(), Qt::black);
    // All three buttons exist from the start; showEvent hides the ones the chosen layout does not
    // use.
    addButton(kIdFirstButton, kConfirmButton, QRect(40, 150, 65, 24), 1);
    addButton(kIdSecondButton, kCancelButton, QRect(150, 150, 91, 24), 2);
    addButton(kIdSingleButton, kConfirmButton, QRect(80, 150, 91, 24), 1);
    setKeysSwallowed(true);
}

void CFxMessage2Dialog::SetText(const QString& first, const QString& second) {
    first_->setText(labelText(first));
    second_->setText(labelText(second));
}

void CFxMessage2Dialog::SetTitleBitmap(int number) {
    // A number of 0 leaves the current picture, which starts as the default bitmap given to
    // addPicture.
    if (number != 0) {
        setPicture(title_, number);
    }
}

void CFxMessage2Dialog::SetIconBitmap(int number) {
    if (number != 0) {
        setPicture(icon_, number);
    }
}

void CFxMessage2Dialog::SetSingleButton() {
    singleButton_ = true;
}

void CFxMessage2Dialog::SetFocusSecond() {
    focusSecond_ = true;
}

int CFxMessage2Dialog::DoModal() {
    return exec();
}

void CFxMessage2Dialog::showEvent(QShowEvent* event) {
    // Visibility is settled before the base showEvent, so the popup appears with its final layout;
    // because this runs on every show, a SetSingleButton call between shows takes effect.
    button(kIdFirstButton)->setVisible(!singleButton_);
    button(kIdSecondButton)->setVisible(!singleButton_);
    button(kIdSingleButton)->setVisible(singleButton_);
    PopupDialog::showEvent(event);
    // Focus is set after the base show. The second button is skipped in single-button mode because
    // it is hidden then.
    if (focusSecond_ && !singleButton_) {
        button(kIdSecondButton)->setFocus();
    } else {
        button(singleButton_ ? kIdSingleButton : kIdFirstButton)->setFocus();
    }
}

} // namespace skin
