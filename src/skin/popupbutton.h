#pragma once
// A pop-up's bitmap button: the skinned button set up as every pop-up sets its buttons up (one
// border, placement and image offset for all states, shaped by its bitmap). Without artwork it
// draws a plain rounded button with its word, so that it can still be told apart.
#include "skin/cfxbutton.h"
#include "skin/popupdialog.h"

namespace skin {

class PopupButton : public CFxButton {
public:
    PopupButton(const ButtonBitmaps& bitmaps, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace skin
