/*
 * Builds the log-in pop-up around a form the caller owns: a masked eight-character password edit
 * and a read-only hint box that the hint button fills from the stored hint. Confirm writes the
 * password into the form and runs the check; if accepted, it empties the edit and closes with 1.
 */
#include "skin/logindialog.h"

#include "skin/cfxbutton.h"
#include "skin/cfxlabel.h"
#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "resources/strings.h"

namespace skin {

LoginDialog::LoginDialog(QWidget* parent, frontend::LoginForm& form,
                         frontend::FormCheck<frontend::LoginForm> accept, DisplayMetrics metrics)
    : PopupDialog(parent, kMessageBackground, metrics), form_(form), accept_(std::move(accept)) {
    addPicture(1098, 375, QRect(30, 15, 128, 10));
    addPicture(2114, 374, QRect(30, 50, 59, 12));
    addPicture(2115, 373, QRect(135, 50, 26, 12));
    password_ = addEdit(2103, QRect(30, 65, 90, 25), 14, 8, true);
    hint_ = addTextBox(2102, QRect(135, 65, 120, 70), 14, 0, true);
    QAbstractButton* hintButton = addButton(2104, kHintButton, QRect(165, 47, 17, 17), 0);
    hintButton->setToolTip(QString::fromLatin1(resources::loadString(kHintTooltipString)));
    QObject::connect(hintButton, &QAbstractButton::clicked, this,
                     [this] { hint_->setPlainText(QString::fromStdString(form_.storedHint)); });
    // Result 0 means addButton adds no closing handler, so only confirm decides whether the dialog
    // ends.
    QAbstractButton* ok = addButton(kIdFirstButton, kConfirmButton, QRect(50, 150, 65, 24), 0);
    QObject::connect(ok, &QAbstractButton::clicked, this, [this] { confirm(); });
    addButton(kIdSecondButton, kCancelButton, QRect(130, 150, 91, 24), 2);
    setEnterButton(ok);
    password_->setText(QString::fromStdString(form.password));
    password_->setFocus();
}

void LoginDialog::confirm() {
    form_.password = password_->text().toStdString();
    if (!accept_ || accept_(form_)) {
        password_->clear();
        done(1);
        return;
    }
    // The check may have changed or emptied the password in the form, so the edit shows what the
    // form now holds.
    password_->setText(QString::fromStdString(form_.password));
    password_->setFocus();
}

} // namespace skin
