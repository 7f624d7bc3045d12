// Shapes made from bitmaps: the transparent colours, the alpha channel and high-resolution
// bitmaps.
#include "skin/regionfrombitmap.h"

#include <QtTest>

class RegionFromBitmapTest : public QObject {
    Q_OBJECT

private slots:
    // The rows trace the expected area of the 10x4 image, which has 40 pixels. Pixel (5, 0) has
    // alpha 0 and is always left out, which leaves 39. Naming magenta also removes column 0, which
    // is 4 pixels, so 35 remain. Naming green as well removes column 9, so 31 remain.
    void runsOfPixelsThatAreNotTransparent_data() {
        QTest::addColumn<skin::ColorRef>("first");
        QTest::addColumn<skin::ColorRef>("second");
        QTest::addColumn<int>("area");
        // 10x4 image: column 0 magenta, column 9 green, pixel (5, 0) alpha 0, the rest grey.
        QTest::newRow("both colours") << skin::rgb(255, 0, 255) << skin::rgb(0, 255, 0) << 31;
        QTest::newRow("first only") << skin::rgb(255, 0, 255) << skin::kNoColor << 35;
        QTest::newRow("none") << skin::kNoColor << skin::kNoColor << 39;
    }
    void runsOfPixelsThatAreNotTransparent() {
        QFETCH(skin::ColorRef, first);
        QFETCH(skin::ColorRef, second);
        QFETCH(int, area);
        QImage image(10, 4, QImage::Format_ARGB32);
        image.fill(qRgb(128, 128, 128));
        for (int y = 0; y < 4; ++y) {
            image.setPixel(0, y, qRgb(255, 0, 255));
            image.setPixel(9, y, qRgb(0, 255, 0));
        }
        image.setPixel(5, 0, qRgba(0, 0, 0, 0));
        const QRegion region = skin::RegionFromBitmap(image, first, second);
        int covered = 0;
        // Adding up the rectangles' areas counts the covered pixels, because the rectangles that
        // make up a QRegion do not overlap.
        for (const QRect& rect : region) {
            covered += rect.width() * rect.height();
        }
        QCOMPARE(covered, area);
        QVERIFY(!region.contains(QPoint(5, 0)));
        QVERIFY(region.contains(QPoint(5, 1)));
        // Column 0 is magenta, so it belongs to the shape exactly when first is not a colour by
        // skin::isColor.
        QCOMPARE(region.contains(QPoint(0, 2)), !skin::isColor(first));
    }

    void aDoubleResolutionBitmapGivesItsLogicalShape() {
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(qRgba(0, 0, 0, 0));
        for (int y = 0; y < 20; ++y) {
            for (int x = 20; x < 40; ++x) {
                image.setPixel(x, y, qRgb(10, 10, 10)); // right half solid
            }
        }
        image.setPixel(3, 5, qRgba(10, 10, 10, 40)); // one soft edge pixel
        image.setDevicePixelRatio(2.0);
        const QRegion region = skin::RegionFromBitmap(image, skin::kNoColor, skin::kNoColor);
        // With a device pixel ratio of 2, the solid columns 20 to 39 of the 40x20 image become the
        // logical rectangle (10, 0, 10, 10). The soft pixel at (3, 5), with alpha 40, still counts
        // and lands at (1, 2). An empty XOR means the region equals that shape exactly.
        QVERIFY(region.xored(QRegion(10, 0, 10, 10) + QRegion(1, 2, 1, 1)).isEmpty());
    }

    void anEmptyBitmapHasNoShape() {
        // A null QImage has no pixels, so the result must be an empty region rather than an error.
        QVERIFY(skin::RegionFromBitmap(QImage(), skin::kNoColor, skin::kNoColor).isEmpty());
    }
};

QTEST_MAIN(RegionFromBitmapTest)
#include "regionfrombitmap.moc"
