/*
 * Shows a long read-only text in a styled box above a row of answer buttons, in one of three modes
 * chosen by flags set before the dialog appears. The setters only record the mode. initialise runs
 * once, from the first showEvent, and picks the caption, the text and the visible buttons, with
 * agreement mode taking precedence over an information text. Setter calls made after the first
 * show therefore change nothing. The buttons answer through done: 1 for agree or OK, 2 for
 * decline, and reject also gives 2.
 */
#include "skin/textdialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "resources/eula.h"
#include "skin/fonts.h"
#include "skin/gpltext.h"
#include "skin/popupstyle.h"
#include "skin/widgetstyle.h"

namespace skin {

namespace {

// The texts keep CR LF line ends as the program builds them; the text box wants one character.
QString forTextBox(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The pop-ups' buttons; the text dialog's sit in a row and keep a common width.
QString buttonStyle(bool primary) {
    // The pressed padding (6 top, 4 bottom, 15 left, 17 right) keeps the same totals as 5 + 5 and
    // 16 + 16, so the label moves one pixel down and right while the button keeps its size.
    return widgetstyle::pushButton(primary ? widgetstyle::ButtonLook::Primary
                                           : widgetstyle::ButtonLook::Secondary) +
           QStringLiteral("QPushButton { padding: 5px 16px; min-width: 72px; }"
                          "QPushButton:pressed { padding: 6px 15px 4px 17px; }");
}

} // namespace

TextDialog::TextDialog(QWidget* parent)
    : QDialog(parent), text_(new QPlainTextEdit(this)),
      agree_(new QPushButton(QStringLiteral("I Agree"), this)),
      decline_(new QPushButton(QStringLiteral("I do not Agree"), this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)) {
    setWindowTitle(QString::fromLatin1(kCaption));
    setModal(true);
    setObjectName(QStringLiteral("textDialog"));
    setStyleSheet(
        QStringLiteral("#textDialog { background: %1; }").arg(popupstyle::kSurface.name()));
    QFont face(mapFaceName(QStringLiteral("MS Sans Serif")));
    face.setPixelSize(13);
    setFont(face);
    text_->setObjectName(QStringLiteral("text1087"));
    text_->setReadOnly(true);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // arg fills %1 with the text colour, %2 with the border colour (also used for the scroll
    // handle) and %3 with white for the box's background; the scroll bar's arrow buttons get zero
    // height.
    text_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %3; color: %1; "
                       "border: 1px solid %2; border-radius: 4px; "
                       "padding: 6px; }"
                       "QScrollBar:vertical { width: 10px; background: transparent; "
                       "margin: 3px 2px 3px 0; }"
                       "QScrollBar::handle:vertical { background: %2; "
                       "border-radius: 4px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical "
                       "{ height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical "
                       "{ background: none; }")
            .arg(popupstyle::kText.name(), popupstyle::kBorder.name(), popupstyle::kWhite.name()));
    agree_->setObjectName(QStringLiteral("button1"));
    decline_->setObjectName(QStringLiteral("button2"));
    ok_->setObjectName(QStringLiteral("button1100"));
    agree_->setStyleSheet(buttonStyle(true));
    ok_->setStyleSheet(buttonStyle(true));
    decline_->setStyleSheet(buttonStyle(false));
    // No button answers Enter: an agreement is accepted by a click, not by a key held down.
    for (QPushButton* button : {agree_, decline_, ok_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // OK stays hidden until information mode shows it in place of the two agreement buttons.
    ok_->hide();
    QObject::connect(agree_, &QPushButton::clicked, this, [this] { done(1); });
    QObject::connect(ok_, &QPushButton::clicked, this, [this] { done(1); });
    QObject::connect(decline_, &QPushButton::clicked, this, [this] { done(2); });

    // A style sheet of its own gives a control the application's font back: each one is given
    // the dialog's face, so the agreement reads in the face of the other pop-ups.
    for (QWidget* control : std::initializer_list<QWidget*>{text_, agree_, decline_, ok_}) {
        control->setFont(face);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(decline_);
    buttons->addWidget(agree_);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 14);
    layout->setSpacing(12);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    // This is only the starting size; the vertical layout gives the text box whatever the button
    // row leaves.
    resize(560, 440);
}

void TextDialog::setAgreementMode() {
    agreement_ = true;
}

void TextDialog::setInformationText(const QString& text) {
    hasInformation_ = true;
    information_ = text;
}

void TextDialog::initialise() {
    initialised_ = true;
    const QString caption = QString::fromLatin1(kCaption);
    // The agreement flag is tested first, so it wins when an information text was also set.
    if (agreement_) {
        setWindowTitle(QStringLiteral("%1 (End User)").arg(caption));
        text_->setPlainText(forTextBox(QString::fromLatin1(resources::agreementText())));
    } else if (!hasInformation_) {
        setWindowTitle(QStringLiteral("%1 (FreeDos)").arg(caption));
        text_->setPlainText(forTextBox(gplText()));
    } else {
        setWindowTitle(QString::fromLatin1(kInformationCaption));
        text_->setPlainText(forTextBox(information_));
        agree_->hide();
        decline_->hide();
        ok_->show();
        // Information mode is the only one where a button becomes the default, so Enter answers OK
        // there.
        ok_->setDefault(true);
    }
}

void TextDialog::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialise();
    }
    QDialog::showEvent(event);
    // Focus goes to OK in information mode and to the text box otherwise, never to an agreement
    // button.
    if (hasInformation_ && !agreement_) {
        ok_->setFocus();
    } else {
        text_->setFocus();
    }
}

} // namespace skin
