// The label's fonts and colours, and the one face mapping they go through.
#include "skin/cfxlabel.h"
#include "skin/fonts.h"

#include <QtTest>

using skin::CFxLabel;

class CFxLabelTest : public QObject {
    Q_OBJECT

private slots:
    // The pixel height is points times dpi over 72, rounded: 9*96/72 = 12, 9*120/72 = 15, and
    // 8*96/72 = 10.67, which gives 11.
    void pointSizeBecomesPixelHeightByTheScreensDpi_data() {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("pixels");
        QTest::newRow("9 pt at 96 dpi") << 96.0 << 9.0 << 12;
        QTest::newRow("9 pt at 120 dpi") << 120.0 << 9.0 << 15;
        QTest::newRow("8 pt at 96 dpi") << 96.0 << 8.0 << 11;
        // The messages pass 9 divided by the scale, keeping their 96-dpi height.
        QTest::newRow("message text at 120 dpi") << 120.0 << 9.0 / (120.0 / 96.0) << 12;
        // 9/1.5 = 6 points at 144 dpi give 6*144/72 = 12 pixels, the same height as 9 points at 96
        // dpi.
        QTest::newRow("message text at 144 dpi") << 144.0 << 9.0 / (144.0 / 96.0) << 12;
    }
    void pointSizeBecomesPixelHeightByTheScreensDpi() {
        QFETCH(double, dpi);
        QFETCH(double, points);
        QFETCH(int, pixels);
        CFxLabel label("Zentrik");
        // The DPI is set before the font so that SetFont converts with it. A later DPI change must
        // recompute the height from the stored point size.
        label.setDisplayDpi(dpi);
        label.SetFont("MS Sans Serif", points);
        QCOMPARE(label.font().pixelSize(), pixels);
        QCOMPARE(label.font().family(), QString("Liberation Sans"));
        // Bold changes only the weight; the pixel height already worked out must be neither redone
        // nor lost.
        label.SetBold(true);
        QCOMPARE(label.font().weight(), QFont::Bold);
        QCOMPARE(label.font().pixelSize(), pixels); // bold keeps the height
        label.setDisplayDpi(96);
        // After the DPI change the height matches pixelHeight for the same stored points; for
        // example, 9 points gives 12 at 96.
        QCOMPARE(label.font().pixelSize(), skin::pixelHeight(points, 96));
    }

    // The listed names are matched regardless of case, as the mixed-case row shows, and a name
    // that is not listed passes through unchanged.
    void faceNamesMapOnceToTheInstalledFace_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("face");
        QTest::newRow("MS Sans Serif") << "MS Sans Serif"
                                       << "Liberation Sans";
        QTest::newRow("Helve") << "Helve"
                               << "Liberation Sans";
        QTest::newRow("Arial, any case") << "aRIAL"
                                         << "Liberation Sans";
        QTest::newRow("others kept") << "DejaVu Serif"
                                     << "DejaVu Serif";
    }
    void faceNamesMapOnceToTheInstalledFace() {
        QFETCH(QString, name);
        QFETCH(QString, face);
        QCOMPARE(skin::mapFaceName(name), face);
        // faceFont goes through the same mapping, so a font built from a name gets the face that
        // mapFaceName returns for it.
        QCOMPARE(skin::faceFont(name, 9, false, 96).family(), face);
    }

    void longFaceNamesAreCut() {
        CFxLabel label;
        // A 40-character face name is cut to kMaxFaceNameLength characters.
        label.SetFont(QString(40, 'F'), 9);
        QCOMPARE(label.faceName().size(), skin::kMaxFaceNameLength);
    }

    void colours() {
        CFxLabel label("x");
        label.resize(40, 20);
        label.SetBkColor(skin::rgb(1, 2, 250));
        label.SetTextColor(skin::rgb(250, 2, 1));
        // The pixel near the bottom-right corner is expected to show the background colour rather
        // than text.
        QCOMPARE(label.grab().toImage().pixelColor(38, 18), QColor(1, 2, 250));
        // Converting the QColor back gives the same value the label stores, so the conversion and
        // the label agree on byte order.
        QCOMPARE(skin::toColorRef(QColor(250, 2, 1)), label.textColor());
        // rgb(250, 2, 1) puts 250 = 0xFA in the lowest byte, 2 above it and 1 above that, giving
        // 0x000102FA.
        QCOMPARE(label.textColor(), skin::ColorRef(0x000102FA)); // 0x00BBGGRR
    }
};

QTEST_MAIN(CFxLabelTest)
#include "cfxlabel.moc"
