#pragma once
// The sizing form: the slider chooses the secure zone's size (the public zone takes the rest of
// the disk), the third button makes it one zone with no secure part, and while the secure size
// is not 0 the new zone's password, its confirmation and a hint are asked for. Confirm hands
// the form to the check, which may correct the sizes (shown at once) or refuse (the form stays
// open). Answers 1 when the check took it, 2 when cancelled.
#include "frontend/frontend.h"
#include "skin/popupdialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;

namespace skin {

class SizingDialog : public PopupDialog {
public:
    SizingDialog(QWidget* parent, frontend::SizingForm& form,
                 frontend::FormCheck<frontend::SizingForm> accept,
                 DisplayMetrics metrics = DisplayMetrics::ofScreen());

    QSlider* slider() const { return slider_; }
    QLabel* publicText() const { return public_; }
    QLabel* secureText() const { return secure_; }
    QLineEdit* passwordEdit() const { return password_; }
    QLineEdit* confirmationEdit() const { return confirmation_; }
    QPlainTextEdit* hintBox() const { return hint_; }

private:
    void showSizes(std::uint32_t secureMb);
    void showForm();
    void confirm();

    frontend::SizingForm& form_;
    frontend::FormCheck<frontend::SizingForm> accept_;
    QSlider* slider_;
    QLabel* public_;
    QLabel* secure_;
    QLineEdit* password_;
    QLineEdit* confirmation_;
    QPlainTextEdit* hint_;
};

} // namespace skin
