/*
 * Base of the skinned pop-ups: a frameless modal dialog sized to its background bitmap, or to a
 * fixed fallback size, and centred on its parent's window. Factories place pictures, buttons,
 * labels, edits and text boxes at fixed rectangles, naming each from its id. Buttons with a
 * nonzero result close with it, and reject answers 2. Keys can be swallowed or Enter routed to one
 * button, and painting falls back to flat colours without artwork.
 */
#include "skin/popupdialog.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>

#include "skin/artwork.h"
#include "skin/cfxbutton.h"
#include "skin/cfxlabel.h"
#include "skin/fonts.h"
#include "skin/popupbutton.h"
#include "skin/popupstyle.h"
#include "skin/widgetstyle.h"

namespace skin {

namespace {

// The size a background has when its artwork is missing: the size the pop-ups were laid out on.
QSize fallbackSize(int background) {
    // Example: the form background gives 320 by 376 pixels; any other number gives 280 by 190.
    return background == kFormBackground ? QSize(320, 376) : QSize(280, 190);
}

} // namespace

QString labelText(QString text) {
    // Each CR LF or LF CR pair becomes one LF and any CR left over is dropped, so "a\r\n\r\nb"
    // gives "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.remove(QLatin1Char('\r'));
    return text;
}

DisplayMetrics DisplayMetrics::ofScreen() {
    DisplayMetrics metrics;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        metrics.dpiX = screen->logicalDotsPerInchX();
        metrics.dpiY = screen->logicalDotsPerInchY();
    }
    return metrics;
}

PopupDialog::PopupDialog(QWidget* parent, int background, DisplayMetrics metrics)
    : CFxDialog(parent), metrics_(metrics) {
    // A pop-up has no caption and no notification icon of its own.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    minimizeToTray = false;
    // The window is exactly as large as its background.
    SetBackgroundMode(BackgroundFit);
    // When SetBackground returns false, the window takes the fallback size so the fixed layout
    // rectangles still fit.
    if (!SetBackground(background)) {
        setFixedSize(fallbackSize(background));
    }
    // Centring uses the current size, so it must come after the sizing above; the window's centre
    // goes on the parent frame's centre.
    if (parent) {
        const QRect frame = parent->window()->frameGeometry();
        move(frame.center() - rect().center());
    }
}

int PopupDialog::pixelHeight(double pointSize) const {
    return skin::pixelHeight(pointSize, metrics_.dpiY);
}

CFxButton* PopupDialog::button(int id) const {
    // The lookup uses the object name addButton gave, so an id matches only buttons made through
    // addButton; the result is null when there is none.
    return findChild<CFxButton*>(QStringLiteral("button%1").arg(id));
}

// Escape and closing the window both go through reject, so both end a pop-up with 2, the cancel
// answer.
void PopupDialog::reject() {
    done(2);
}

QLabel* PopupDialog::addPicture(int id, int number, const QRect& rect) {
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture%1").arg(id));
    picture->setGeometry(rect);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setPicture(picture, number);
    return picture;
}

void PopupDialog::setPicture(QLabel* picture, int number) {
    const QPixmap art = bitmap(number, devicePixelRatioF());
    picture->setPixmap(art);
    if (!art.isNull()) {
        // A picture control takes the size of its bitmap.
        picture->resize(art.deviceIndependentSize().toSize());
    }
}

CFxButton* PopupDialog::addButton(int id, const ButtonBitmaps& bitmaps, const QRect& rect,
                                  int result) {
    auto* button = new PopupButton(bitmaps, this);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setGeometry(rect);
    // Result 0 means the caller wires the click itself; any other result closes the dialog with
    // that answer.
    if (result != 0) {
        QObject::connect(button, &QAbstractButton::clicked, this, [this, result] { done(result); });
    }
    return button;
}

CFxLabel* PopupDialog::addMessageLabel(int id, const QRect& rect, const QString& text,
                                       const QColor& color) {
    auto* label = new CFxLabel(text, this);
    label->setObjectName(QStringLiteral("text%1").arg(id));
    label->setGeometry(rect);
    label->SetTextColor(toColorRef(color), false);
    label->SetBkColor(rgb(255, 255, 255), false);
    label->SetBold(true, false);
    label->setDisplayDpi(metrics_.dpiY);
    label->SetFont(QStringLiteral("Helve"), messagePointSize());
    return label;
}

QLineEdit* PopupDialog::addEdit(int id, const QRect& rect, int pixelHeight, int limit,
                                bool masked) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    edit->setGeometry(rect);
    // Here pixelHeight is a pixel size taken as given, not a point size: 14 gives 14-pixel text
    // with no dpi scaling.
    QFont face(mapFaceName(QStringLiteral("Arial")));
    face.setPixelSize(pixelHeight);
    edit->setFont(face);
    if (limit > 0) {
        edit->setMaxLength(limit);
    }
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
    }
    edit->setStyleSheet(widgetstyle::lineEdit());
    return edit;
}

QPlainTextEdit* PopupDialog::addTextBox(int id, const QRect& rect, int pixelHeight, int limit,
                                        bool readOnly) {
    auto* box = new QPlainTextEdit(this);
    box->setObjectName(QStringLiteral("edit%1").arg(id));
    box->setGeometry(rect);
    QFont face(mapFaceName(QStringLiteral("Arial")));
    face.setPixelSize(pixelHeight);
    box->setFont(face);
    box->setReadOnly(readOnly);
    box->setTabChangesFocus(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->document()->setDocumentMargin(3);
    // Read-only boxes take the surface colour and editable ones white; the scroll bar becomes a
    // slim handle without arrow buttons.
    box->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px "
                       "solid %3; border-radius: 4px; }"
                       "QPlainTextEdit:focus { border-color: %4; }"
                       "QPlainTextEdit:disabled { background: %5; color: %6; }"
                       "QScrollBar:vertical { width: 10px; background: transparent; "
                       "margin: 3px 2px 3px 0; }"
                       "QScrollBar::handle:vertical { background: %3; "
                       "border-radius: 4px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical "
                       "{ height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical "
                       "{ background: none; }")
            .arg(readOnly ? popupstyle::kSurface.name() : popupstyle::kWhite.name(),
                 popupstyle::kText.name(), popupstyle::kBorder.name(), popupstyle::kBrand.name(),
                 popupstyle::kTrack.name(), popupstyle::kMutedText.name()));
    if (limit > 0) {
        // The text is cut after each change. With limit 40, pasting 50 characters keeps the first
        // 40 with the cursor at the end. Resetting fires textChanged again, but the text then
        // fits, so it stops.
        QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, limit] {
            const QString text = box->toPlainText();
            if (text.size() > limit) {
                box->setPlainText(text.left(limit));
                box->moveCursor(QTextCursor::End);
            }
        });
    }
    return box;
}

void PopupDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // With keys swallowed, Return, Enter and Escape do nothing, so the dialog cannot be confirmed
    // or cancelled from the keyboard.
    if (keysSwallowed_ &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
        event->accept();
        return;
    }
    // Enter clicks the chosen button only while it is visible and enabled; otherwise QDialog's own
    // handling applies.
    if (enterButton_ && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
        enterButton_->isVisible() && enterButton_->isEnabled()) {
        enterButton_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PopupDialog::paintEvent(QPaintEvent* event) {
    if (!background().isNull()) {
        CFxDialog::paintEvent(event);
        return;
    }
    // No artwork: a white body under a tinted title band with the brand's line on top.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, 0, width(), 40), popupstyle::kTint);
    painter.fillRect(QRect(0, 0, width(), 3), popupstyle::kBrand);
    painter.setPen(popupstyle::kBorder);
    // The border rectangle is one pixel smaller so its right and bottom edges fall inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace skin
