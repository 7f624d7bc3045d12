#pragma once
// The message dialog with two texts: the first (what went wrong) in red, the second (what to
// do) in black. Buttons and answers as in CFxMessageDialog.
#include <QString>

#include "skin/popupdialog.h"

class QLabel;

namespace skin {

class CFxMessage2Dialog : public PopupDialog {
public:
    explicit CFxMessage2Dialog(QWidget* parent = nullptr,
                               DisplayMetrics metrics = DisplayMetrics::ofScreen());

    void SetText(const QString& first, const QString& second);
    void SetTitleBitmap(int number);
    void SetIconBitmap(int number);
    void SetSingleButton();
    void SetFocusSecond();
    int DoModal();

    CFxLabel* firstLabel() const { return first_; }
    CFxLabel* secondLabel() const { return second_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* title_;
    QLabel* icon_;
    CFxLabel* first_;
    CFxLabel* second_;
    bool singleButton_ = false;
    bool focusSecond_ = false;
};

} // namespace skin
