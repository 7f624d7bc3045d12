#pragma once
// The skinned message and question dialog: a text, a title picture and an icon picture, one
// button or two. It answers 1 for the first (or single) button and 2 for the second. Only a
// click closes it: Enter and Escape are swallowed, so a key held down by chance answers nothing.
#include <QString>

#include "skin/popupdialog.h"

class QLabel;

namespace skin {

inline constexpr int kDefaultTitleBitmap = 428;
inline constexpr int kDefaultIconBitmap = 442;

class CFxMessageDialog : public PopupDialog {
public:
    explicit CFxMessageDialog(QWidget* parent = nullptr,
                              DisplayMetrics metrics = DisplayMetrics::ofScreen());

    void SetText(const QString& text);
    // 0 keeps the dialog's own picture (title 428, icon 442).
    void SetTitleBitmap(int number);
    void SetIconBitmap(int number);
    void SetSingleButton();
    // The second button takes the focus, so that a key press does not confirm.
    void SetFocusSecond();
    // Runs the dialog modally: 1 or 2.
    int DoModal();

    CFxLabel* messageLabel() const { return text_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initialise();

    QLabel* title_;
    QLabel* icon_;
    CFxLabel* text_;
    int titleBitmap_ = 0;
    int iconBitmap_ = 0;
    bool singleButton_ = false;
    bool focusSecond_ = false;
    bool initialised_ = false;
};

} // namespace skin
