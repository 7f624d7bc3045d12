#pragma once
// A pop-up's bitmap button: one bitmap per state (normal, pressed, hover), drawn by the state
// the button is in. Without artwork it draws a plain rounded button with its text.
#include <QAbstractButton>
#include <QPixmap>

#include "skin/popupdialog.h"

namespace skin {

class PopupButton : public QAbstractButton {
public:
    PopupButton(const ButtonBitmaps& bitmaps, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap normal_;
    QPixmap pressed_;
    QPixmap hover_;
    bool hovered_ = false;
};

} // namespace skin
