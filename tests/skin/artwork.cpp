// The bitmaps and icons the windows load by number: present at both scales with the sizes the
// windows place them at, shaped buttons transparent at their corners, states that differ, and
// notification icons that can be told apart in a notification area.
#include "skin/artwork.h"

#include <QImage>

#include "shell/windowpalette.h"
#include "skin/popupstyle.h"
#include <QTest>

#include <vector>

namespace {

struct Expected {
    int number;
    int width;
    int height;
};

// Every bitmap a window of the program loads, with the size its control has there.
const std::vector<Expected>& windowBitmaps() {
    static const std::vector<Expected> table = {
        // Main window: background, categories, close, drive buttons, status and drive pictures.
        {290, 360, 270},
        {291, 80, 25},
        {292, 80, 25},
        {293, 80, 25},
        {294, 98, 25},
        {295, 98, 25},
        {296, 98, 25},
        {297, 75, 25},
        {298, 75, 25},
        {299, 75, 25},
        {300, 38, 19},
        {301, 38, 19},
        {302, 38, 19},
        {303, 111, 13},
        {304, 111, 13},
        {305, 50, 14},
        {306, 50, 14},
        {307, 143, 14},
        {308, 143, 14},
        {337, 26, 19},
        {338, 26, 19},
        {339, 24, 19},
        {340, 24, 19},
        {341, 16, 19},
        {342, 16, 19},
        {416, 42, 41},
        {418, 42, 41},
        {409, 96, 18},
        {410, 96, 18},
        {411, 96, 18},
        // Action buttons: slot 1 is 110 wide, slot 2 117, slot 3 154, slot 4 149.
        {313, 110, 16},
        {314, 110, 16},
        {315, 110, 16},
        {322, 110, 16},
        {323, 110, 16},
        {324, 110, 16},
        {325, 110, 16},
        {326, 110, 16},
        {327, 110, 16},
        {398, 110, 16},
        {399, 110, 16},
        {400, 110, 16},
        {328, 117, 16},
        {329, 117, 16},
        {330, 117, 16},
        {316, 117, 16},
        {317, 117, 16},
        {318, 117, 16},
        {401, 117, 16},
        {402, 117, 16},
        {403, 117, 16},
        {319, 154, 16},
        {320, 154, 16},
        {321, 154, 16},
        {449, 154, 16},
        {450, 154, 16},
        {451, 154, 16},
        {455, 154, 16},
        {456, 154, 16},
        {457, 154, 16},
        {404, 154, 16},
        {405, 154, 16},
        {406, 154, 16},
        {334, 149, 16},
        {335, 149, 16},
        {336, 149, 16},
        // Pop-ups: backgrounds, buttons, titles, captions, icons, the picture message.
        {360, 280, 190},
        {361, 320, 376},
        {362, 65, 24},
        {363, 65, 24},
        {364, 65, 24},
        {365, 91, 24},
        {366, 91, 24},
        {367, 91, 24},
        {368, 52, 28},
        {369, 52, 28},
        {370, 52, 28},
        {376, 17, 17},
        {377, 17, 17},
        {378, 17, 17},
        {382, 88, 26},
        {383, 88, 26},
        {384, 88, 26},
        {385, 109, 26},
        {386, 109, 26},
        {387, 109, 26},
        {428, 148, 10},
        {422, 148, 10},
        {440, 148, 10},
        {407, 148, 10},
        {348, 148, 10},
        {414, 148, 10},
        {375, 128, 10},
        {345, 124, 10},
        {343, 120, 10},
        {346, 118, 10},
        {393, 170, 9},
        {408, 94, 9},
        {374, 59, 12},
        {373, 26, 12},
        {380, 26, 12},
        {379, 100, 12},
        {353, 100, 12},
        {355, 100, 12},
        {354, 60, 12},
        {381, 168, 14},
        {417, 136, 50},
        {441, 30, 30},
        {442, 30, 30},
        {447, 30, 30},
        {448, 32, 32},
        {415, 48, 48},
        // Sizing slider: channel parts and thumb.
        {357, 240, 8},
        {358, 240, 8},
        {359, 240, 8},
        {371, 18, 18},
        {372, 18, 18},
        // Operations dialog: the Help and Exit pictures, the device box's chevron.
        {138, 16, 16},
        {139, 12, 12},
        {140, 16, 16},
    };
    return table;
}

// Buttons whose shape is rounded: their corners must let clicks through to the window below.
const std::vector<int>& shapedButtons() {
    static const std::vector<int> numbers = {
        291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302, 303, 304, 305,
        306, 307, 308, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324,
        325, 326, 327, 328, 329, 330, 334, 335, 336, 398, 399, 400, 401, 402, 403,
        404, 405, 406, 409, 410, 411, 449, 450, 451, 455, 456, 457, 362, 363, 364,
        365, 366, 367, 368, 369, 370, 376, 377, 378, 382, 383, 384, 385, 386, 387};
    return numbers;
}

constexpr int kNotificationIcons[] = {143, 150, 159, 161, 235, 436};

QImage imageOf(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// How many pixels of two equally sized pictures differ in colour or coverage by more than
// `threshold` (the sum over the four channels).
int differentPixels(const QImage& a, const QImage& b, int threshold) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) +
                          qAbs(qBlue(p) - qBlue(q)) + qAbs(qAlpha(p) - qAlpha(q));
            if (d > threshold) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

class ArtworkTest : public QObject {
    Q_OBJECT

private slots:
    void bitmapsHaveTheirSizesAtBothScales_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QSize>("size");
        for (const Expected& e : windowBitmaps()) {
            QTest::addRow("%d", e.number) << e.number << QSize(e.width, e.height);
        }
    }

    void bitmapsHaveTheirSizesAtBothScales() {
        QFETCH(int, number);
        QFETCH(QSize, size);
        const QPixmap single = skin::bitmap(number, 1.0);
        QVERIFY2(!single.isNull(), "missing at scale 1");
        QCOMPARE(single.size(), size);
        QCOMPARE(single.devicePixelRatio(), 1.0);

        const QPixmap doubled = skin::bitmap(number, 2.0);
        QVERIFY2(!doubled.isNull(), "missing at scale 2");
        QCOMPARE(doubled.size(), size * 2);
        QCOMPARE(doubled.devicePixelRatio(), 2.0);
        QCOMPARE(doubled.deviceIndependentSize().toSize(), size);

        // Something is drawn: a picture that failed to render comes out empty.
        const QImage image = imageOf(single);
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y) {
            for (int x = 0; x < image.width() && !inked; ++x) {
                inked = qAlpha(image.pixel(x, y)) > 0;
            }
        }
        QVERIFY2(inked, "the bitmap is fully transparent");
    }

    void screensFromOneAndAHalfGetTheDoubledBitmap() {
        QCOMPARE(skin::bitmap(362, 1.25).devicePixelRatio(), 1.0);
        QCOMPARE(skin::bitmap(362, 1.5).devicePixelRatio(), 2.0);
        QCOMPARE(skin::bitmap(362, 3.0).size(), QSize(130, 48));
    }

    void unknownNumbersGiveNothing() {
        QVERIFY(skin::bitmap(1, 1.0).isNull());
        QVERIFY(skin::bitmap(1, 2.0).isNull());
        QVERIFY(skin::icon(1).isNull());
        // A bitmap number is not an icon and the other way round.
        QVERIFY(skin::icon(290).isNull());
        QVERIFY(skin::bitmap(150, 1.0).isNull());
    }

    void windowBackgroundsAreOpaque_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<qreal>("scale");
        for (int number : {290, 360, 361}) {
            for (qreal scale : {1.0, 2.0}) {
                QTest::addRow("%d@%gx", number, scale) << number << scale;
            }
        }
    }

    // A background sized as the window's surface covers all of it.
    void windowBackgroundsAreOpaque() {
        QFETCH(int, number);
        QFETCH(qreal, scale);
        const QImage image = imageOf(skin::bitmap(number, scale));
        QVERIFY(!image.isNull());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) != 255) {
                    QFAIL(qPrintable(QStringLiteral("see-through at %1,%2").arg(x).arg(y)));
                }
            }
        }
    }

    void shapedButtonsHaveTransparentCornersAndASolidBody_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<qreal>("scale");
        for (int number : shapedButtons()) {
            for (qreal scale : {1.0, 2.0}) {
                QTest::addRow("%d@%gx", number, scale) << number << scale;
            }
        }
    }

    // The corners are see-through, so a click there reaches the window beneath and its skin
    // shows; the rest of the shape is solid, so a click between two letters is still a click.
    void shapedButtonsHaveTransparentCornersAndASolidBody() {
        QFETCH(int, number);
        QFETCH(qreal, scale);
        const QImage image = imageOf(skin::bitmap(number, scale));
        QVERIFY(!image.isNull());
        const int w = image.width();
        const int h = image.height();
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)}) {
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        }
        // No corner is rounder than half the height: inside that, the shape is whole.
        for (int y = h / 4; y < h - h / 4; ++y) {
            for (int x = h / 2; x < w - h / 2; ++x) {
                if (qAlpha(image.pixel(x, y)) != 255) {
                    QFAIL(qPrintable(QStringLiteral("a hole at %1,%2").arg(x).arg(y)));
                }
            }
        }
    }

    // Each button's states are different pictures: normal, pressed and hover (or the two
    // states of the drive buttons), at both scales; hover is only a touch lighter, but over
    // the whole shape.
    void buttonStatesDiffer_data() {
        QTest::addColumn<QList<int>>("states");
        const QList<QList<int>> groups = {
            {291, 292, 293}, {294, 295, 296}, {297, 298, 299}, {300, 301, 302}, {303, 304},
            {305, 306},      {307, 308},      {313, 314, 315}, {316, 317, 318}, {319, 320, 321},
            {322, 323, 324}, {325, 326, 327}, {328, 329, 330}, {334, 335, 336}, {398, 399, 400},
            {401, 402, 403}, {404, 405, 406}, {449, 450, 451}, {455, 456, 457}, {409, 410, 411},
            {362, 363, 364}, {365, 366, 367}, {368, 369, 370}, {376, 377, 378}, {382, 383, 384},
            {385, 386, 387}, {371, 372}};
        for (const QList<int>& group : groups) {
            QTest::addRow("%d", group.first()) << group;
        }
    }

    void buttonStatesDiffer() {
        QFETCH(QList<int>, states);
        for (qreal scale : {1.0, 2.0}) {
            for (int i = 0; i < states.size(); ++i) {
                for (int j = i + 1; j < states.size(); ++j) {
                    const QImage a = imageOf(skin::bitmap(states[i], scale));
                    const QImage b = imageOf(skin::bitmap(states[j], scale));
                    QVERIFY2(differentPixels(a, b, 24) > a.width() * a.height() / 10,
                             qPrintable(QStringLiteral("%1 and %2 look the same")
                                            .arg(states[i])
                                            .arg(states[j])));
                }
            }
        }
    }

    // The two versions of one action differ in what they say (log in / log off, write-protect
    // on / off), not only in colour.
    void alternativeActionsDiffer() {
        QVERIFY(differentPixels(imageOf(skin::bitmap(322)), imageOf(skin::bitmap(325)), 96) > 20);
        QVERIFY(differentPixels(imageOf(skin::bitmap(449)), imageOf(skin::bitmap(455)), 96) > 20);
    }

    // What the windows draw themselves (pop-up frames, edits, the plain main window, the
    // operations dialog) is in the very colours of the bitmaps beside it: points of flat colour
    // in the artwork against the colours the code draws with.
    void drawnColoursAreTheArtworksColours_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QColor>("drawn");
        QTest::newRow("OK button: brand") << 362 << QPoint(3, 12) << skin::popupstyle::kBrand;
        QTest::newRow("OK hover") << 363 << QPoint(3, 12) << skin::popupstyle::kBrandHover;
        QTest::newRow("OK pressed") << 364 << QPoint(4, 12) << skin::popupstyle::kBrandDark;
        QTest::newRow("pop-up title band") << 360 << QPoint(270, 20) << skin::popupstyle::kTint;
        QTest::newRow("pop-up body") << 360 << QPoint(270, 150) << skin::popupstyle::kWhite;
        QTest::newRow("main window header") << 290 << QPoint(350, 4) << shell::palette::kBrand;
        QTest::newRow("main window surface") << 290 << QPoint(4, 220) << shell::palette::kSurface;
        QTest::newRow("main window status bar")
            << 290 << QPoint(200, 262) << shell::palette::kPanel;
    }

    void drawnColoursAreTheArtworksColours() {
        QFETCH(int, number);
        QFETCH(QPoint, point);
        QFETCH(QColor, drawn);
        for (qreal scale : {1.0, 2.0}) {
            const QImage image = imageOf(skin::bitmap(number, scale));
            QVERIFY(!image.isNull());
            QCOMPARE(image.pixelColor(point * scale).name(), drawn.name());
        }
    }

    void iconsHaveEverySize() {
        // The program, the notification states, and the operations dialog's Help and Exit
        // pictures, which its icon buttons draw at the size they need.
        for (int number : {128, 143, 150, 159, 161, 235, 436, 138, 140}) {
            const QIcon icon = skin::icon(number);
            QVERIFY2(!icon.isNull(), qPrintable(QString::number(number)));
            const QList<QSize> sizes = icon.availableSizes();
            for (int px : {16, 22, 24, 32, 48, 64, 128, 256}) {
                QVERIFY2(sizes.contains(QSize(px, px)),
                         qPrintable(QStringLiteral("%1 at %2").arg(number).arg(px)));
                QCOMPARE(icon.pixmap(QSize(px, px), 1.0).size(), QSize(px, px));
            }
        }
    }

    // In a notification area at 16 and 22 pixels, every drive state has its own picture:
    // any two icons differ in a clear number of pixels.
    void notificationIconsCanBeToldApart_data() {
        QTest::addColumn<int>("size");
        QTest::addRow("16") << 16;
        QTest::addRow("22") << 22;
    }

    void notificationIconsCanBeToldApart() {
        QFETCH(int, size);
        for (int a : kNotificationIcons) {
            for (int b : kNotificationIcons) {
                if (a >= b) {
                    continue;
                }
                const QImage first = imageOf(skin::icon(a).pixmap(QSize(size, size), 1.0));
                const QImage second = imageOf(skin::icon(b).pixmap(QSize(size, size), 1.0));
                QCOMPARE(first.size(), QSize(size, size));
                const int differing = differentPixels(first, second, 96);
                QVERIFY2(differing >= size,
                         qPrintable(QStringLiteral("%1 and %2 differ in only %3 pixels")
                                        .arg(a)
                                        .arg(b)
                                        .arg(differing)));
            }
        }
    }
};

QTEST_MAIN(ArtworkTest)
#include "artwork.moc"
