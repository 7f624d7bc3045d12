// The bitmap button: its shape, its states under the mouse and the keyboard, and radio groups.
#include "skin/cfxbutton.h"
#include "skin/cfxdialog.h"

#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

using skin::CFxButton;

namespace {

constexpr QRgb kFace = qRgb(30, 90, 200);
constexpr QRgb kPressedFace = qRgb(20, 60, 140);
constexpr QRgb kSkin = qRgb(200, 40, 40);
constexpr QRgb kHoverFace = qRgb(60, 140, 240);

// A 40x24 button face whose corners are not part of the button: top-left fully transparent,
// top-right magenta, bottom-left green (the two transparent colours), bottom-right solid.
QPixmap face(QRgb colour) {
    QImage image(40, 24, QImage::Format_ARGB32);
    image.fill(colour);
    // Each corner is a right triangle with legs of 6 pixels: row y cuts x from 0 to 5-y, so
    // 6+5+4+3+2+1 = 21 pixels per corner. The test points (1,1), (38,1) and (1,22) fall inside
    // these triangles, and (38,22) falls in the untouched bottom-right corner.
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6 - y; ++x) {
            image.setPixel(x, y, qRgba(0, 0, 0, 0));
            // Magenta and green are the two colours the fixture passes to SetTransparentColors, so
            // these corners are transparent only through that call, not through their alpha.
            image.setPixel(39 - x, y, qRgb(255, 0, 255));
            image.setPixel(x, 23 - y, qRgb(0, 255, 0));
        }
    }
    return QPixmap::fromImage(image);
}

// Counts the presses that reach it: what lies beneath the button.
class Beneath : public QWidget {
public:
    using QWidget::QWidget;
    // The number of mouse presses that fell through the button's shape and reached this widget.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        // Accepting keeps the press from going on to the dialog, so each click is counted once and
        // only here.
        event->accept();
    }
};

// A skinned dialog with a button set up the way the program's dialogs set theirs up.
struct Fixture {
    // beneath and button are created as children of dialog and are deleted with it, so the raw
    // pointers below own nothing.
    skin::CFxDialog dialog;
    Beneath* beneath;
    CFxButton* button;

    explicit Fixture(CFxButton::Kind kind = CFxButton::PushButton) {
        QPixmap background(200, 100);
        background.fill(QColor(kSkin));
        dialog.SetBackground(background);
        dialog.SetBackgroundMode(skin::CFxDialog::BackgroundFit);
        beneath = new Beneath(&dialog);
        // This rectangle encloses the button's rectangle (50,30,40,24) with a 10-pixel margin on
        // every side (40+60 = 50+40+10, 20+44 = 30+24+10). Every see-through point of the button
        // therefore has this widget beneath it.
        beneath->setGeometry(40, 20, 60, 44);
        // The button is created after beneath, so it is the upper sibling and gets first claim on
        // any point inside its shape.
        button = new CFxButton(kind, &dialog);
        button->setGeometry(50, 30, 40, 24);
        button->SetTransparentColors(skin::rgb(255, 0, 255), skin::rgb(0, 255, 0));
        button->SetBitmaps(face(kFace), true, face(kPressedFace), face(kHoverFace));
        button->SetBorderWidth(0, true);
        button->SetPlacement(CFxButton::PlaceTopLeft, true);
        button->SetImageOffset(CFxButton::OffsetUpLeft, true);
        // The shape is taken from the bitmap, with the two colours set above counting as
        // transparent, so all three cut corners fall outside it.
        button->PrepareShape(0, 0, CFxButton::kShapeFromBitmap, false);
        dialog.show();
    }
    // Maps a point from the button's coordinates to the dialog's, e.g. (20,12) becomes (70,42).
    QPoint inDialog(QPoint inButton) const { return button->geometry().topLeft() + inButton; }
};

} // namespace

class CFxButtonTest : public QObject {
    Q_OBJECT

private slots:
    void transparentCornersLetClicksThroughAndShowTheSkin_data() {
        QTest::addColumn<QPoint>("where");
        QTest::addColumn<bool>("onButton");
        QTest::newRow("alpha corner") << QPoint(1, 1) << false;
        QTest::newRow("first colour corner") << QPoint(38, 1) << false;
        QTest::newRow("second colour corner") << QPoint(1, 22) << false;
        QTest::newRow("solid corner") << QPoint(38, 22) << true;
        // Three points inside the cut triangles, each made transparent in a different way, and two
        // points on the solid face.
        QTest::newRow("middle") << QPoint(20, 12) << true;
    }
    void transparentCornersLetClicksThroughAndShowTheSkin() {
        QFETCH(QPoint, where);
        QFETCH(bool, onButton);
        Fixture fixture;
        // The test waits until the window is shown, because the click below goes through the
        // window handle and needs the real window.
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.dialog));
        QSignalSpy clicks(fixture.button, &QAbstractButton::clicked);
        // Through the window, as the desktop delivers it, so the shape decides who gets it.
        QTest::mouseClick(fixture.dialog.windowHandle(), Qt::LeftButton, {},
                          fixture.inDialog(where));
        // Exactly one of the two widgets receives the press: the button when the point is inside
        // its shape, beneath otherwise.
        QCOMPARE(clicks.size(), onButton ? 1 : 0);
        QCOMPARE(fixture.beneath->presses, onButton ? 0 : 1);

        fixture.beneath->hide(); // let the dialog's skin show where the button does not
        const QImage shot = fixture.dialog.grab().toImage();
        // The grab is in device pixels, so the point is scaled; on a 2x screen (70,42) is read at
        // (140,84).
        const QRgb pixel = shot.pixel(fixture.inDialog(where) * shot.devicePixelRatio());
        QCOMPARE(QColor(pixel), QColor(onButton ? kHoverFace : kSkin)); // the mouse is still there
    }

    void draggingOffShowsNormalAndReleasingOutsideIsNoClick_data() {
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<int>("clicks");
        QTest::newRow("dragged back and released inside") << QPoint(20, 12) << 1;
        // x = 60 lies past the button's 40-pixel width. The next row releases inside the rectangle
        // but on a cut corner.
        QTest::newRow("released outside") << QPoint(60, 12) << 0;
        QTest::newRow("released on a transparent corner") << QPoint(1, 1) << 0;
    }
    void draggingOffShowsNormalAndReleasingOutsideIsNoClick() {
        QFETCH(QPoint, releaseAt);
        QFETCH(int, clicks);
        Fixture fixture;
        CFxButton& button = *fixture.button;
        QSignalSpy spy(&button, &QAbstractButton::clicked);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 12));
        QCOMPARE(button.currentState(), CFxButton::Pressed);
        // While the button is still held, moving off it shows the Normal state, not Hover.
        QTest::mouseMove(&button, QPoint(60, 12));
        QCOMPARE(button.currentState(), CFxButton::Normal);
        QTest::mouseMove(&button, QPoint(20, 12));
        QCOMPARE(button.currentState(), CFxButton::Pressed);
        QTest::mouseMove(&button, releaseAt);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, releaseAt);
        QCOMPARE(spy.size(), clicks);
        // Whether or not the release counted as a click, the button does not stay shown as
        // pressed.
        QVERIFY(button.currentState() != CFxButton::Pressed);
    }

    void stateChoice() {
        Fixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.dialog));
        CFxButton& button = *fixture.button;
        QCOMPARE(button.currentState(), CFxButton::Normal);
        QTest::mouseMove(&button, QPoint(20, 12));
        QCOMPARE(button.currentState(), CFxButton::Hover);
        button.setEnabled(false);
        // The disabled state takes precedence over hover, even though the mouse is still over the
        // button.
        QCOMPARE(button.currentState(), CFxButton::Disabled);
        // Without a disabled bitmap of its own the button shows its normal one, greyed.
        const QImage disabled = button.stateBitmap(CFxButton::Disabled).toImage();
        const QRgb middle = disabled.pixel(20, 12);
        // The face has red 30 and blue 200, so equal red and blue channels show that the normal
        // bitmap was greyed rather than shown unchanged.
        QCOMPARE(qRed(middle), qBlue(middle));
        QVERIFY(qAlpha(disabled.pixel(0, 0)) == 0); // same shape
        button.setEnabled(true);
        button.SetKind(CFxButton::CheckBox);
        button.SetCheck(true);
        // A check box that is checked is shown in the Pressed state.
        QCOMPARE(button.currentState(), CFxButton::Pressed); // pressed in
    }

    void aStateAlphaBlendsTheBitmapOverTheSkin() {
        Fixture fixture;
        fixture.beneath->hide();
        // The mouse is not over the button here, so the Normal state is drawn, and that is the
        // state whose alpha is set.
        fixture.button->SetAlpha(CFxButton::Normal, 128);
        const QImage shot = fixture.dialog.grab().toImage();
        const QColor pixel =
            shot.pixelColor(fixture.inDialog(QPoint(20, 12)) * shot.devicePixelRatio());
        // Half of the face (30, 90, 200) over half of the skin (200, 40, 40).
        QVERIFY(qAbs(pixel.red() - 115) <= 2);
        // 128 is slightly more than half of 255: for blue, 200·128/255 + 40·127/255 ≈ 120.3. Hence
        // a tolerance of 2 rather than an exact value.
        QVERIFY(qAbs(pixel.blue() - 120) <= 2);
        // Alpha is stored per state, so setting Normal's alpha leaves Pressed at its full 255.
        QCOMPARE(fixture.button->alpha(CFxButton::Pressed), 255); // per state
    }

    void spaceBar_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        // The kind is passed as an int in the data column and cast back to the enum in the test.
        QTest::newRow("check box on") << int(CFxButton::CheckBox) << false << true;
        QTest::newRow("check box off") << int(CFxButton::CheckBox) << true << false;
        QTest::newRow("radio checks") << int(CFxButton::RadioButton) << false << true;
        // Pressing space on a radio button that is already checked does not uncheck it.
        QTest::newRow("radio stays checked") << int(CFxButton::RadioButton) << true << true;
        QTest::newRow("push button clicks") << int(CFxButton::PushButton) << false << false;
    }
    void spaceBar() {
        QFETCH(int, kind);
        QFETCH(bool, before);
        QFETCH(bool, after);
        Fixture fixture{CFxButton::Kind(kind)};
        CFxButton& button = *fixture.button;
        button.SetCheck(before);
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(button.GetCheck(), after);
        // Each kind emits exactly one clicked signal for the space bar, including the radio button
        // whose check does not change.
        QCOMPARE(clicks.size(), 1);
    }

    void radioButtonsOfOneGroupUncheckEachOther() {
        QWidget parent;
        std::vector<CFxButton*> radios;
        for (int i = 0; i < 4; ++i) {
            radios.push_back(new CFxButton(CFxButton::RadioButton, &parent, true));
            radios.back()->setGeometry(10 + 50 * i, 10, 40, 24);
        }
        // Only the fourth button is moved to group 1; the other three stay in the same group.
        radios[3]->SetGroup(1); // another group beside them
        radios[3]->SetCheck(true);
        radios[0]->SetCheck(true);
        // Checking the second button unchecks the first, without any click.
        radios[1]->SetCheck(true);
        QVERIFY(!radios[0]->GetCheck());
        QVERIFY(radios[1]->GetCheck());
        QTest::mouseClick(radios[2], Qt::LeftButton, {}, QPoint(20, 12));
        QVERIFY(radios[2]->GetCheck());
        QVERIFY(!radios[1]->GetCheck());
        // A button in a different group is left untouched when radios[2] is checked.
        QVERIFY(radios[3]->GetCheck());
        // The group message itself: a checked radio button unchecks on it.
        QEvent message(QEvent::Type(CFxButton::groupUncheckEventType()));
        // sendEvent delivers the message synchronously, so the check can be read immediately
        // afterwards.
        QCoreApplication::sendEvent(radios[3], &message);
        QVERIFY(!radios[3]->GetCheck());
    }

    void perStateAttributesKeepOrCopy_data() {
        QTest::addColumn<bool>("copy");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("expectedPressed");
        QTest::addColumn<int>("expectedDisabled");
        // Set first to 258 for every state, then normal becomes 257.
        QTest::newRow("sentinels keep") << false << CFxButton::kKeepPressedOffset << 258 << 258;
        QTest::newRow("copy turns sentinels into normal")
            << true << CFxButton::kKeepPressedOffset << 257 << 257;
        // A real value for Pressed is taken as given. Disabled received no value and keeps the
        // offset from the first call.
        QTest::newRow("a value is taken") << false << int(CFxButton::OffsetNone) << 257 << 258;
    }
    void perStateAttributesKeepOrCopy() {
        QFETCH(bool, copy);
        QFETCH(int, pressed);
        QFETCH(int, expectedPressed);
        QFETCH(int, expectedDisabled);
        CFxButton button;
        button.SetImageOffset(CFxButton::OffsetUpLeft, true);
        button.SetImageOffset(CFxButton::OffsetNone, copy, pressed);
        QCOMPARE(button.imageOffset(CFxButton::Normal), 257);
        QCOMPARE(button.imageOffset(CFxButton::Pressed), expectedPressed);
        QCOMPARE(button.imageOffset(CFxButton::Disabled), expectedDisabled);
    }

    void placementBorderAndOffsetMoveTheBitmapAndItsShape() {
        CFxButton button;
        button.resize(60, 40);
        button.SetBitmaps(face(kFace), true);
        button.SetBorderWidth(3, true); // area inset by 4
        button.SetPlacement(CFxButton::PlaceRight | CFxButton::PlaceBottom, true);
        button.SetImageOffset(CFxButton::OffsetDownRight, true);
        // Right and bottom of the area (56, 36), then one pixel down and right.
        const QRect drawn(57 - 40, 37 - 24, 40, 24);
        QCOMPARE(button.shape().boundingRect(), drawn & button.rect());
        // (18,14) is pixel (1,1) of the face, which lies in the alpha-cut corner. No transparent
        // colours were set here, so that corner is the only one this check can rely on.
        QVERIFY(!button.mask().contains(drawn.topLeft() + QPoint(1, 1))); // transparent corner
        // The center is (36,24), which is face pixel (19,11) and is solid.
        QVERIFY(button.mask().contains(drawn.center()));
    }

    void soundsAreAnnouncedOnlyWhenNamed() {
        Fixture fixture;
        CFxButton& button = *fixture.button;
        QSignalSpy sounds(&button, &CFxButton::soundRequested);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 12));
        // With no sound name set, a click emits no soundRequested signal.
        QCOMPARE(sounds.size(), 0);
        button.SetClickSound("click.wav");
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 12));
        QCOMPARE(sounds.size(), 1);
        // The signal's first argument carries the name exactly as it was set.
        QCOMPARE(sounds.at(0).at(0).toString(), QString("click.wav"));
    }
};

// QTEST_MAIN creates the application object that the widgets and windows in these tests need.
QTEST_MAIN(CFxButtonTest)
#include "cfxbutton.moc"
