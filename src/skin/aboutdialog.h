#pragma once
// The about box (system-menu command 16, tray menu "About Zentrik"): the program's icon, name,
// version and maker, and one confirm button.
#include "skin/popupdialog.h"

namespace skin {

class AboutDialog : public PopupDialog {
public:
    explicit AboutDialog(QWidget* parent = nullptr,
                         DisplayMetrics metrics = DisplayMetrics::ofScreen());
    int DoModal() { return exec(); }
};

} // namespace skin
