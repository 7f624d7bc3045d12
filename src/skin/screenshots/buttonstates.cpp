// Renders every state of one bitmap button side by side for review: argv[1] the output folder,
// argv[2] the scale (2 writes "button-states@2x.png").
#include "skin/artwork.h"
#include "skin/cfxbutton.h"
#include "skin/cfxdialog.h"
#include "skin/cfxlabel.h"
#include "skin/popupstyle.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>

namespace {

// The confirm button's bitmaps: normal, pressed, hover.
constexpr int kNormal = 362;
constexpr int kPressed = 364;
constexpr int kHover = 363;

// A stand-in face for a build without artwork: a rounded pill with transparent corners, so the
// shape still shows.
QPixmap drawnFace(QColor top, QColor bottom, qreal ratio) {
    // The pixmap is sized in device pixels, 65 by 24 logical pixels times the ratio (130 by 48 at
    // ratio 2), and is then given that ratio, so the painter below works in logical coordinates.
    QPixmap pixmap(QSize(65, 24) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // The transparent fill leaves the corners outside the rounded rectangle fully transparent, and
    // those are the pixels a bitmap-derived shape drops; a radius of 12 on a height of 24 makes
    // both ends half circles.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 24);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, 65, 24), 12, 12);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, 65, 24), Qt::AlignCenter, QStringLiteral("OK"));
    return pixmap;
}

// Each column has a caption and a function that puts an already placed button into that column's
// state; the captureless lambdas below convert to this plain function pointer.
struct Column {
    const char* caption;
    void (*setUp)(skin::CFxButton&);
};

} // namespace

// The application object is created first because widgets and pixmaps need it. The exit code is 2
// when the folder is missing, 1 when the picture cannot be written and 0 otherwise.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [scale]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Only an argument of exactly "2" adds "@2x". It only names the file; the drawing scale comes
    // from the window's device pixel ratio.
    QDir().mkpath(folder);
    const QString suffix =
        argc > 2 && QByteArray(argv[2]) == "2" ? QStringLiteral("@2x") : QString();

    const Column columns[] = {
        {"Normal", [](skin::CFxButton&) {}},
        {"Hover",
         [](skin::CFxButton& button) {
             // An enter event at (10, 10), given as the local, scene and global position and sent
             // synchronously, gives the button its hover look without a real pointer.
             QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
             QCoreApplication::sendEvent(&button, &enter);
         }},
        {"Pressed", [](skin::CFxButton& button) { button.setDown(true); }},
        {"Disabled", [](skin::CFxButton& button) { button.setEnabled(false); }},
        {"Checked",
         [](skin::CFxButton& button) {
             // The button is switched to the check-box kind before it is checked.
             button.SetKind(skin::CFxButton::CheckBox, true);
             button.SetCheck(true);
         }},
    };

    // One plain card in the colour of the dialogs' own skin, so the buttons are seen as they
    // sit in a dialog.
    QColor card = skin::popupstyle::kSurface;
    // Bitmap 360 is sampled at half its width and three quarters of its height; when it is
    // missing, the card keeps the popup style's surface colour.
    const QImage skinImage = skin::bitmap(360).toImage();
    if (!skinImage.isNull()) {
        card = skinImage.pixelColor(skinImage.width() / 2, skinImage.height() * 3 / 4);
    }
    skin::CFxDialog window;
    // There are five columns at a 95-pixel pitch from x = 15. The last column spans 395 to 475, so
    // 5 * 95 + 15 = 490 leaves the same 15-pixel margin on the right.
    window.resize(5 * 95 + 15, 80);
    QPixmap plain(window.size());
    plain.fill(card);
    window.SetBackgroundMode(skin::CFxDialog::BackgroundStretch);
    window.SetBackground(plain);
    const qreal ratio = window.devicePixelRatioF();
    // Artwork counts as present when the normal face loads at the window's ratio; otherwise each
    // button gets drawn faces in the same normal, pressed, hover order.
    const bool artwork = !skin::bitmap(kNormal, ratio).isNull();
    int x = 15;
    for (const Column& column : columns) {
        auto* button = new skin::CFxButton(skin::CFxButton::PushButton, &window);
        if (artwork) {
            button->SetBitmaps(kNormal, true, kPressed, kHover, 0);
        } else {
            using namespace skin::popupstyle;
            button->SetBitmaps(drawnFace(kBrandHover, kBrand, ratio), true,
                               drawnFace(kBrand, kBrandDark, ratio),
                               drawnFace(kBrandHover, kBrandHover, ratio));
        }
        button->SetBorderWidth(0, true);
        button->SetPlacement(skin::CFxButton::PlaceTopLeft, true);
        button->SetImageOffset(skin::CFxButton::OffsetUpLeft, true);
        button->PrepareShape(0, 0, skin::CFxButton::kShapeFromBitmap, false);
        const QSize size = button->sizeHint();
        // This centres the button in its 80-pixel column: a 65-pixel face in the column at x = 15
        // lands at 15 + 7 = 22.
        button->setGeometry(x + (80 - size.width()) / 2, 15, size.width(), size.height());
        column.setUp(*button);

        auto* label = new skin::CFxLabel(QString::fromLatin1(column.caption), &window);
        label->SetFont(QStringLiteral("MS Sans Serif"), 8);
        label->SetBkColor(skin::toColorRef(card));
        label->SetTextColor(skin::toColorRef(skin::popupstyle::kMutedText));
        label->setAlignment(Qt::AlignHCenter);
        label->SetCenterImage(true);
        label->setGeometry(x, 52, 80, 16);
        x += 95;
    }
    window.show();
    // A few passes of the event loop let the queued show, layout and paint events run before the
    // window is grabbed.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
    const QString path = QDir(folder).filePath(QStringLiteral("button-states") + suffix + ".png");
    // grab renders the window into a pixmap, and save picks PNG from the file extension, returning
    // false when it cannot write.
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
