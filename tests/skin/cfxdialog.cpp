// The skinned dialog: its size in the fitting mode, the five ways of painting, and the drag.
#include "skin/cfxdialog.h"

#include <QPainter>
#include <QtTest>

using skin::CFxDialog;

namespace {

// 30x20, four quadrants of their own colour, so every mode places it visibly differently.
QPixmap quadrants() {
    // Each 15x10 quarter gets its own colour, so the colour read at a window pixel tells which
    // quarter of the bitmap was drawn there, and so how the mode shifted or scaled it.
    QImage image(30, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 15, 10, Qt::red);
    painter.fillRect(15, 0, 15, 10, Qt::green);
    painter.fillRect(0, 10, 15, 10, Qt::blue);
    painter.fillRect(15, 10, 15, 10, Qt::yellow);
    return QPixmap::fromImage(image);
}

// Probes are given in logical pixels, but a grab holds devicePixelRatio device pixels per logical
// one, so the point is scaled before reading; for example, (20, 5) at a ratio of 2 reads (40, 10).
QColor at(const QImage& image, int x, int y) {
    return image.pixelColor(QPoint(x, y) * image.devicePixelRatio());
}

} // namespace

class CFxDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Both call orders are tried, with one template size larger than the 30x20 bitmap and one
    // smaller, because fitting must happen whichever of bitmap and mode arrives second.
    void fitModeTakesTheBitmapSizeWhateverTheTemplateSays_data() {
        QTest::addColumn<QSize>("given");
        QTest::addColumn<bool>("bitmapFirst");
        QTest::newRow("larger given, bitmap first") << QSize(400, 300) << true;
        QTest::newRow("smaller given, mode first") << QSize(10, 10) << false;
    }
    void fitModeTakesTheBitmapSizeWhateverTheTemplateSays() {
        QFETCH(QSize, given);
        QFETCH(bool, bitmapFirst);
        CFxDialog dialog;
        dialog.setGeometry(QRect(QPoint(70, 40), given));
        if (bitmapFirst) {
            dialog.SetBackground(quadrants());
            QCOMPARE(dialog.size(), given); // not before the mode says so
            dialog.SetBackgroundMode(CFxDialog::BackgroundFit);
        } else {
            dialog.SetBackgroundMode(CFxDialog::BackgroundFit);
            QCOMPARE(dialog.size(), given);
            dialog.SetBackground(quadrants());
        }
        // Once both the bitmap and the fitting mode are set, the window takes exactly the bitmap's
        // size, whatever it was given before.
        QCOMPARE(dialog.size(), QSize(30, 20));
        QCOMPARE(dialog.pos(), QPoint(70, 40)); // the position stays
        // A later resize is refused as well: the fitted size holds while the fitting mode stays
        // on.
        dialog.resize(500, 500);
        QCOMPARE(dialog.size(), QSize(30, 20));
    }

    void paintingByMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("expected");
        // The window is 60x40, twice the bitmap each way.
        QTest::newRow("once: bitmap at the corner") << 0 << QPoint(20, 5) << QColor(Qt::green);
        // (45, 30) lies outside the 30x20 bitmap. An invalid colour marks the rows where the
        // window's palette colour is expected instead.
        QTest::newRow("once: window colour beyond") << 0 << QPoint(45, 30) << QColor();
        // Tiling repeats every 30x20, so (35, 25) maps to (5, 5) in the bitmap, which is the red
        // quarter.
        QTest::newRow("tile: repeated") << 1 << QPoint(35, 25) << QColor(Qt::red);
        // Centring offsets the bitmap by (60-30)/2 = 15 and (40-20)/2 = 10, so (20, 15) maps to
        // (5, 5), which is red.
        QTest::newRow("centre: shifted by 15, 10") << 2 << QPoint(20, 15) << QColor(Qt::red);
        // Stretching doubles each axis, so (35, 5) maps back to (17, 2), which is in the green
        // quarter.
        QTest::newRow("stretch: doubled") << 3 << QPoint(35, 5) << QColor(Qt::green);
        // (25, 35) maps back to (12, 17), which is in the bottom-left blue quarter.
        QTest::newRow("stretch: doubled, bottom") << 3 << QPoint(25, 35) << QColor(Qt::blue);
    }
    void paintingByMode() {
        QFETCH(int, mode);
        QFETCH(QPoint, probe);
        QFETCH(QColor, expected);
        CFxDialog dialog;
        dialog.resize(60, 40);
        dialog.SetBackgroundMode(mode);
        // Here the mode is set before the bitmap, so painting must use the mode that was already
        // stored when the bitmap arrived.
        QVERIFY(dialog.SetBackground(quadrants()));
        const QImage shot = dialog.grab().toImage();
        const QColor colour =
            expected.isValid() ? expected : dialog.palette().color(QPalette::Window);
        // The expected colour for the "beyond" row comes from the dialog's own palette, so the
        // check does not depend on the platform style.
        QCOMPARE(at(shot, probe.x(), probe.y()), colour);
    }

    void aBitmapThatDoesNotLoadLeavesNoBackground() {
        CFxDialog dialog;
        QVERIFY(dialog.SetBackground(quadrants()));
        // A failed load also drops the bitmap that was set before instead of keeping it, as the
        // next line checks.
        QVERIFY(!dialog.SetBackground(999999)); // no such bitmap
        QVERIFY(dialog.background().isNull());
        // An unknown mode number leaves the mode at its default, once, since no mode was set
        // earlier on this dialog.
        dialog.SetBackgroundMode(7); // no such mode: ignored
        QCOMPARE(dialog.backgroundMode(), int(CFxDialog::BackgroundOnce));
    }

    void dragByTheSurfaceMovesTheWindow_data() {
        QTest::addColumn<bool>("dragEnabled");
        QTest::newRow("drag on") << true;
        QTest::newRow("drag off") << false;
    }
    // The stretched bitmap covers the whole 120x80 window, so the press at (10, 10) lands on the
    // painted surface, where a drag can start.
    void dragByTheSurfaceMovesTheWindow() {
        QFETCH(bool, dragEnabled);
        CFxDialog dialog;
        dialog.setDragEnabled(dragEnabled);
        dialog.SetBackground(quadrants());
        dialog.SetBackgroundMode(CFxDialog::BackgroundStretch);
        dialog.setGeometry(100, 100, 120, 80);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        // The press at (10, 10) and the move to (40, 30) should carry the window by their
        // difference, (30, 20), but only when dragging is on.
        QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(&dialog, QPoint(40, 30));
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(40, 30));
        // The comparison is polled because a window move may reach pos() only after the window
        // system has answered.
        QTRY_COMPARE(dialog.pos(), dragEnabled ? start + QPoint(30, 20) : start);
    }
};

QTEST_MAIN(CFxDialogTest)
#include "cfxdialog.moc"
