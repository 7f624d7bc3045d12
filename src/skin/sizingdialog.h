#pragma once
// The sizing form: the slider chooses the secure zone's size (the public zone takes the rest of
// the disk); an exact size in megabytes can be typed and put on the slider with the third
// button, "Apply" (or Enter in that field); while the secure size is not 0 the new zone's
// password, its confirmation and a hint are asked for. Confirm hands
// the form to the check, which may correct the sizes (shown at once) or refuse (the form stays
// open). Answers 1 when the check took it, 2 when cancelled.
#include "frontend/frontend.h"
#include "skin/popupdialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace skin {

class CFxSlider;

class SizingDialog : public PopupDialog {
public:
    SizingDialog(QWidget* parent, frontend::SizingForm& form,
                 frontend::FormCheck<frontend::SizingForm> accept,
                 DisplayMetrics metrics = DisplayMetrics::ofScreen());

    // The slider counts the public zone's megabytes.
    CFxSlider* slider() const { return slider_; }
    // The secure size the form shows now.
    std::uint32_t secureMb() const;
    void setSecureMb(std::uint32_t secureMb);
    QLabel* publicText() const { return public_; }
    QLabel* secureText() const { return secure_; }
    QLineEdit* sizeEdit() const { return size_; }
    QLineEdit* passwordEdit() const { return password_; }
    QLineEdit* confirmationEdit() const { return confirmation_; }
    QPlainTextEdit* hintBox() const { return hint_; }

private:
    void showSizes(std::uint32_t secureMb);
    void showForm();
    void confirm();
    void applyTypedSize();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    frontend::SizingForm& form_;
    frontend::FormCheck<frontend::SizingForm> accept_;
    CFxSlider* slider_;
    QLabel* public_;
    QLabel* secure_;
    QLineEdit* size_;
    QLineEdit* password_;
    QLineEdit* confirmation_;
    QPlainTextEdit* hint_;
};

} // namespace skin
