#include "skin/popupdialog.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <cmath>

#include "skin/artwork.h"
#include "skin/fonts.h"
#include "skin/popupbutton.h"
#include "skin/popupstyle.h"

namespace skin {

namespace {

// The size a background has when its artwork is missing: the size the pop-ups were laid out on.
QSize fallbackSize(int background) {
    return background == kFormBackground ? QSize(320, 370) : QSize(270, 190);
}

} // namespace

QString labelText(QString text) {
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
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), metrics_(metrics) {
    setModal(true);
    background_ = bitmap(background, devicePixelRatioF());
    // The window is exactly as large as its background.
    setFixedSize(background_.isNull() ? fallbackSize(background)
                                      : background_.deviceIndependentSize().toSize());
    if (parent) {
        const QRect frame = parent->window()->frameGeometry();
        move(frame.center() - rect().center());
    }
}

int PopupDialog::pixelHeight(double pointSize) const {
    return static_cast<int>(std::lround(pointSize * metrics_.dpiY / 72.0));
}

QAbstractButton* PopupDialog::button(int id) const {
    return findChild<QAbstractButton*>(QStringLiteral("button%1").arg(id));
}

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

QAbstractButton* PopupDialog::addButton(int id, const ButtonBitmaps& bitmaps, const QRect& rect,
                                        int result) {
    auto* button = new PopupButton(bitmaps, this);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setGeometry(rect);
    if (result != 0) {
        QObject::connect(button, &QAbstractButton::clicked, this, [this, result] { done(result); });
    }
    return button;
}

QLabel* PopupDialog::addMessageLabel(int id, const QRect& rect, const QString& text,
                                     const QColor& color) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("text%1").arg(id));
    label->setGeometry(rect);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont face(mapFaceName(QStringLiteral("Helve")));
    face.setPixelSize(pixelHeight(messagePointSize()));
    face.setBold(true);
    label->setFont(face);
    label->setAutoFillBackground(true);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::Window, Qt::white);
    label->setPalette(colors);
    return label;
}

QLineEdit* PopupDialog::addEdit(int id, const QRect& rect, int pixelHeight, int limit,
                                bool masked) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    edit->setGeometry(rect);
    QFont face(mapFaceName(QStringLiteral("Arial")));
    face.setPixelSize(pixelHeight);
    edit->setFont(face);
    if (limit > 0) {
        edit->setMaxLength(limit);
    }
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
    }
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: #ffffff; color: %1; border: 1px "
                                       "solid %2; border-radius: 4px; padding: 0 5px; }"
                                       "QLineEdit:focus { border-color: %3; }"
                                       "QLineEdit:disabled { background: %4; color: %5; }")
                            .arg(popupstyle::kText.name(), popupstyle::kBorder.name(),
                                 popupstyle::kBrand.name(), popupstyle::kTrack.name(),
                                 popupstyle::kMutedText.name()));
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
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px "
                                      "solid %3; border-radius: 4px; }"
                                      "QPlainTextEdit:focus { border-color: %4; }"
                                      "QPlainTextEdit:disabled { background: %5; color: %6; }")
                           .arg(readOnly ? popupstyle::kSurface.name() : QStringLiteral("#ffffff"),
                                popupstyle::kText.name(), popupstyle::kBorder.name(),
                                popupstyle::kBrand.name(), popupstyle::kTrack.name(),
                                popupstyle::kMutedText.name()));
    if (limit > 0) {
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
    if (keysSwallowed_ &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
        event->accept();
        return;
    }
    if (enterButton_ && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
        enterButton_->isVisible() && enterButton_->isEnabled()) {
        enterButton_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PopupDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!background_.isNull()) {
        painter.drawPixmap(0, 0, background_);
        return;
    }
    // No artwork: a near-white card with a thin border and the brand's band on top.
    painter.fillRect(rect(), popupstyle::kSurface);
    painter.fillRect(QRect(0, 0, width(), 4), popupstyle::kBrand);
    painter.setPen(popupstyle::kBorder);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PopupDialog::mousePressEvent(QMouseEvent* event) {
    // A pop-up has no caption: it is moved by any point of its own surface.
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void PopupDialog::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset_);
    } else {
        dragging_ = false;
    }
    QDialog::mouseMoveEvent(event);
}

} // namespace skin
