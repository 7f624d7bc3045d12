#pragma once
// The log-in form: the password (8 characters at most, shown as stars), the hint box filled by
// the hint button with the hint the drive keeps, confirm and cancel. Confirm hands what was
// typed to the check; the form stays open while the check refuses (it may have emptied the
// field). Answers 1 when the check took it, 2 when cancelled.
#include "frontend/frontend.h"
#include "skin/popupdialog.h"

class QLineEdit;
class QPlainTextEdit;

namespace skin {

inline constexpr int kHintTooltipString = 521;

class LoginDialog : public PopupDialog {
public:
    LoginDialog(QWidget* parent, frontend::LoginForm& form,
                frontend::FormCheck<frontend::LoginForm> accept,
                DisplayMetrics metrics = DisplayMetrics::ofScreen());

    QLineEdit* passwordEdit() const { return password_; }
    QPlainTextEdit* hintBox() const { return hint_; }

private:
    void confirm();

    frontend::LoginForm& form_;
    frontend::FormCheck<frontend::LoginForm> accept_;
    QLineEdit* password_;
    QPlainTextEdit* hint_;
};

} // namespace skin
