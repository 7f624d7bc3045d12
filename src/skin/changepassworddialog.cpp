/*
 * Builds the change-password pop-up around a form the caller owns: three masked edits and two hint
 * boxes. showForm copies the form into the edits. confirm copies the edits back and runs the
 * check. If the check accepts, the password edits are emptied and the dialog closes with 1. If it
 * refuses, the form is shown again and the first empty password edit gets focus. The hint button
 * fills the read-only old-hint box from the form's stored hint.
 */
#include "skin/changepassworddialog.h"

#include "skin/cfxbutton.h"
#include "skin/cfxlabel.h"
#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "resources/strings.h"
#include "skin/logindialog.h"

namespace skin {

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent, frontend::ChangePasswordForm& form,
                                           frontend::FormCheck<frontend::ChangePasswordForm> accept,
                                           DisplayMetrics metrics)
    : PopupDialog(parent, kFormBackground, metrics), form_(form), accept_(std::move(accept)) {
    addPicture(1098, 345, QRect(30, 15, 124, 10));
    // Field captions, each just above its field.
    addPicture(2115, 379, QRect(40, 65, 90, 12));
    addPicture(2116, 380, QRect(170, 65, 45, 12));
    addPicture(2117, 353, QRect(40, 195, 90, 12));
    addPicture(2118, 355, QRect(40, 240, 120, 12));
    addPicture(2119, 354, QRect(170, 195, 90, 12));
    // The edits use 14-pixel text, take at most 8 characters and echo as passwords; the old hint
    // is read-only with no limit, and the new hint is editable and cut to 40 characters.
    old_ = addEdit(2109, QRect(40, 80, 90, 25), 14, 8, true);
    oldHint_ = addTextBox(2105, QRect(170, 80, 120, 70), 14, 0, true);
    new_ = addEdit(2106, QRect(40, 210, 90, 25), 14, 8, true);
    confirmation_ = addEdit(2107, QRect(40, 255, 90, 25), 14, 8, true);
    newHint_ = addTextBox(2108, QRect(170, 210, 120, 70), 14, 40, false);
    QAbstractButton* hintButton = addButton(2110, kHintButton, QRect(220, 63, 17, 17), 0);
    hintButton->setToolTip(QString::fromLatin1(resources::loadString(kHintTooltipString)));
    QObject::connect(hintButton, &QAbstractButton::clicked, this,
                     [this] { oldHint_->setPlainText(QString::fromStdString(form_.storedHint)); });
    QAbstractButton* ok = addButton(kIdFirstButton, kConfirmButton, QRect(70, 315, 65, 24), 0);
    QObject::connect(ok, &QAbstractButton::clicked, this, [this] { confirm(); });
    // Cancel gets no handler here: its result 2 goes to addButton, which closes the dialog with
    // that answer.
    addButton(kIdSecondButton, kCancelButton, QRect(170, 315, 91, 24), 2);
    setEnterButton(ok);
    setTabOrder(old_, new_);
    setTabOrder(new_, confirmation_);
    setTabOrder(confirmation_, newHint_);
    showForm();
}

void ChangePasswordDialog::showForm() {
    old_->setText(QString::fromStdString(form_.oldPassword));
    new_->setText(QString::fromStdString(form_.newPassword));
    confirmation_->setText(QString::fromStdString(form_.confirmation));
    // The hint is replaced only when it differs, so a refused check does not reset the cursor or
    // undo history of an unchanged hint.
    if (newHint_->toPlainText().toStdString() != form_.newHint) {
        newHint_->setPlainText(QString::fromStdString(form_.newHint));
    }
}

void ChangePasswordDialog::showEvent(QShowEvent* event) {
    PopupDialog::showEvent(event);
    old_->setFocus();
}

void ChangePasswordDialog::confirm() {
    form_.oldPassword = old_->text().toStdString();
    form_.newPassword = new_->text().toStdString();
    form_.confirmation = confirmation_->text().toStdString();
    form_.newHint = newHint_->toPlainText().toStdString();
    if (!accept_ || accept_(form_)) {
        old_->clear();
        new_->clear();
        confirmation_->clear();
        done(1);
        return;
    }
    // The check empties the fields it refused; show the form as it left it.
    showForm();
    for (QLineEdit* edit : {old_, new_, confirmation_}) {
        if (edit->text().isEmpty()) {
            edit->setFocus();
            break;
        }
    }
}

} // namespace skin
