#pragma once
// The skinned licence dialog shown before FreeDOS files are put on a drive: the GNU General
// Public License, version 2, in a read-only box with accept (answer 1) and decline (answer 2).
#include "skin/popupdialog.h"

class QPlainTextEdit;

namespace skin {

class GplDialog : public PopupDialog {
public:
    explicit GplDialog(QWidget* parent = nullptr,
                       DisplayMetrics metrics = DisplayMetrics::ofScreen());
    int DoModal() { return exec(); }
    QPlainTextEdit* textBox() const { return text_; }

private:
    QPlainTextEdit* text_;
};

} // namespace skin
