// The operations dialog's look: its controls are drawn in the artwork's palette, Proceed as the
// pop-ups' primary button and the operations as their secondary one, and the state texts take
// the colour of what they say (the zone shown, write-protect), following the drive.
#include "dialogfixture.h"
#include "skin/artworkpalette.h"

using operations::ZoneState;
using testsupport::DialogFixture;

namespace {
using D = opswindow::OperationsDialog;

QColor art(std::uint32_t colour) {
    return QColor::fromRgb(colour);
}

// The colour drawn at the middle of the left edge of `widget`, just inside its frame.
QColor faceOf(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(4, image.height() / 2);
}

// How many pixels of `widget` are drawn within a small distance of `colour` (text is
// antialiased: its core pixels carry the colour).
int pixelsOf(QWidget* widget, const QColor& colour) {
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (qAbs(p.red() - colour.red()) + qAbs(p.green() - colour.green()) +
                    qAbs(p.blue() - colour.blue()) <
                24) {
                ++count;
            }
        }
    }
    return count;
}

void setZone(DialogFixture& f, ZoneState zone, bool writeProtect) {
    f.state.zone = zone;
    f.state.loggedIn = zone == ZoneState::SecureLoggedIn;
    f.state.twoZones = zone == ZoneState::SecureLoggedIn || zone == ZoneState::PublicLoggedOff;
    f.state.writeProtected = writeProtect;
    f.dialog->driveStateChanged(false);
}
} // namespace

class DialogLook : public QObject {
    Q_OBJECT
private slots:
    void buttonsAreThePopupsButtons() {
        DialogFixture f;
        f.plug("LOOK01");
        f.open(true);
        f.dialog->selectTab(1);
        f.click(D::kFormat);
        QCOMPARE(faceOf(f.button(D::kProceed)).name(), art(skin::artpalette::kBrand).name());
        QCOMPARE(faceOf(f.button(D::kFormat)).name(), art(skin::artpalette::kWhite).name());
        // A disabled operation is visibly off: not the face of a usable one.
        setZone(f, ZoneState::Blank, true);
        QVERIFY(!f.enabled(D::kFormat));
        QCOMPARE(faceOf(f.button(D::kFormat)).name(), art(skin::artpalette::kSurface).name());
        QVERIFY(pixelsOf(f.button(D::kFormat), art(skin::artpalette::kInk)) == 0);
    }

    void stateTextsTakeTheColourOfTheirState_data() {
        QTest::addColumn<int>("zone");
        QTest::addColumn<bool>("wp");
        QTest::addColumn<quint32>("zoneColour");
        QTest::addColumn<quint32>("protectColour");
        QTest::newRow("public zone") << int(ZoneState::PublicLoggedOff) << false
                                     << skin::artpalette::kBrandDark << skin::artpalette::kInk;
        QTest::newRow("secure zone, protected")
            << int(ZoneState::SecureLoggedIn) << true << skin::artpalette::kGreen
            << skin::artpalette::kAmber;
        QTest::newRow("public zone only, protected")
            << int(ZoneState::PublicOnly) << true << skin::artpalette::kBrandDark
            << skin::artpalette::kAmber;
    }

    void stateTextsTakeTheColourOfTheirState() {
        QFETCH(int, zone);
        QFETCH(bool, wp);
        QFETCH(quint32, zoneColour);
        QFETCH(quint32, protectColour);
        DialogFixture f;
        f.plug("LOOK02");
        f.open(true);
        // From another state first, so that the colour has to follow a change.
        setZone(f, ZoneState::SecureLoggedIn, !wp);
        setZone(f, ZoneState(zone), wp);
        QWidget* zoneText = f.dialog->control(D::kZoneText);
        QWidget* protectText = f.dialog->control(D::kWriteProtectText);
        QVERIFY(pixelsOf(zoneText, art(zoneColour)) > 10);
        QVERIFY(pixelsOf(protectText, art(protectColour)) > 10);
        for (std::uint32_t other :
             {skin::artpalette::kGreen, skin::artpalette::kAmber, skin::artpalette::kBrandDark}) {
            if (other != zoneColour) {
                QCOMPARE(pixelsOf(zoneText, art(other)), 0);
            }
            if (other != protectColour) {
                QCOMPARE(pixelsOf(protectText, art(other)), 0);
            }
        }
    }
};

QTEST_MAIN(DialogLook)
#include "dialoglook.moc"
