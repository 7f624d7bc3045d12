#pragma once
// The change-password form: old password with the hint button and the old hint, new password,
// its confirmation and the new hint. Confirm hands what was typed to the check and stays open
// while it refuses. Answers 1 when the check took it, 2 when cancelled.
#include "frontend/frontend.h"
#include "skin/popupdialog.h"

class QLineEdit;
class QPlainTextEdit;

namespace skin {

class ChangePasswordDialog : public PopupDialog {
public:
    ChangePasswordDialog(QWidget* parent, frontend::ChangePasswordForm& form,
                         frontend::FormCheck<frontend::ChangePasswordForm> accept,
                         DisplayMetrics metrics = DisplayMetrics::ofScreen());

    QLineEdit* oldPasswordEdit() const { return old_; }
    QLineEdit* newPasswordEdit() const { return new_; }
    QLineEdit* confirmationEdit() const { return confirmation_; }
    QPlainTextEdit* oldHintBox() const { return oldHint_; }
    QPlainTextEdit* newHintBox() const { return newHint_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void confirm();
    void showForm();

    frontend::ChangePasswordForm& form_;
    frontend::FormCheck<frontend::ChangePasswordForm> accept_;
    QLineEdit* old_;
    QPlainTextEdit* oldHint_;
    QLineEdit* new_;
    QLineEdit* confirmation_;
    QPlainTextEdit* newHint_;
};

} // namespace skin
