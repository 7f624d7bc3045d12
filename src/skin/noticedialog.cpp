/*
 * Builds the self-closing notice: title and icon pictures and a label showing string 494. Return,
 * Enter and Escape are swallowed, so the keys cannot close it, and a single-shot timer ends it
 * with 1.
 */
#include "skin/noticedialog.h"

#include "skin/cfxbutton.h"
#include "skin/cfxlabel.h"
#include <QLabel>
#include <QTimer>

#include "resources/strings.h"

namespace skin {

NoticeDialog::NoticeDialog(QWidget* parent, DisplayMetrics metrics, int shownMilliseconds)
    : PopupDialog(parent, kMessageBackground, metrics), timer_(new QTimer(this)) {
    addPicture(1098, 393, QRect(30, 15, 170, 9));
    addPicture(2112, 441, QRect(30, 70, 30, 30));
    text_ = addMessageLabel(2113, QRect(100, 60, 150, 80),
                            QString::fromLatin1(resources::loadString(494)), Qt::black);
    setKeysSwallowed(true);
    timer_->setSingleShot(true);
    timer_->setInterval(shownMilliseconds);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { done(1); });
}

void NoticeDialog::SetText(const QString& text) {
    // labelText turns CR LF pairs into single line breaks before the label shows the text.
    text_->setText(labelText(text));
}

void NoticeDialog::showEvent(QShowEvent* event) {
    // The time counts from when the notice is on the screen.
    timer_->start();
    PopupDialog::showEvent(event);
}

} // namespace skin
