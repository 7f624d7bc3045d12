/*
 * Lays out the licence pop-up on the form background: title and caption pictures and a read-only
 * box 30 pixels in from each side, holding the licence with LF line ends. Below are accept (1) and
 * decline (2), and decline has focus.
 */
#include "skin/gpldialog.h"

#include "skin/cfxbutton.h"
#include "skin/cfxlabel.h"
#include <QAbstractButton>
#include <QPlainTextEdit>

#include "skin/gpltext.h"

namespace skin {

GplDialog::GplDialog(QWidget* parent, DisplayMetrics metrics)
    : PopupDialog(parent, kFormBackground, metrics) {
    addPicture(1098, 346, QRect(30, 15, 118, 10));
    addPicture(2114, 381, QRect(50, 40, 168, 14));
    text_ = addTextBox(1087, QRect(30, 62, width() - 60, 256), 14, 0, true);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setPlainText(gplText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    addButton(kIdFirstButton, kAcceptButton, QRect(40, 330, 88, 26), 1);
    addButton(kIdSecondButton, kDeclineButton, QRect(170, 330, 109, 26), 2)->setFocus();
}

} // namespace skin
