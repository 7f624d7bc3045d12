// The icon button: its colour slots, check-box mode, link and auto-repeat.
#include "skin/cfxiconbutton.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QtTest>

using skin::CFxIconButton;

// Stands in for the desktop's default handler of web links.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // Every link passed to the handler, in order of arrival, so the test can check that clicks in
    // check-box mode add none.
    QList<QUrl> opened;
public slots:
    // This is registered by name as the slot that QDesktopServices calls for https links.
    void open(const QUrl& url) { opened.append(url); }
};

class CFxIconButtonTest : public QObject {
    Q_OBJECT

private slots:
    // Slots 0 to 3 are the four colours. Slots 0 and 3 answer 0, and any slot outside 0..3,
    // including -1, answers 3.
    void setColorAnswers3ForASlotAbove3_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("answer");
        QTest::newRow("normal face") << 0 << 0;
        QTest::newRow("active text") << 3 << 0;
        QTest::newRow("slot 4") << 4 << 3;
        QTest::newRow("slot 200") << 200 << 3;
        QTest::newRow("negative slot") << -1 << 3;
    }
    void setColorAnswers3ForASlotAbove3() {
        QFETCH(int, slot);
        QFETCH(int, answer);
        CFxIconButton button;
        // The four colours are read first so that, after SetColor, only the named slot can have
        // changed, and for an out-of-range slot none may.
        std::array<skin::ColorRef, 4> before{};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(button.GetColor(i, &before[std::size_t(i)]), 0);
        }
        const skin::ColorRef colour = skin::rgb(12, 34, 56);
        QCOMPARE(button.SetColor(slot, colour), answer);
        for (int i = 0; i < 4; ++i) {
            skin::ColorRef now = 0;
            button.GetColor(i, &now);
            // i == slot never holds for slot 4, 200 or -1, so those rows demand that all four
            // colours stay unchanged.
            QCOMPARE(now, i == slot ? colour : before[std::size_t(i)]);
        }
    }

    // A pixel near the corner stands for the button's back colour, and setDown gives the pressed
    // look without a mouse.
    void slotsChooseTheLookByHoverAndPress() {
        CFxIconButton button;
        button.resize(80, 30);
        button.SetColor(CFxIconButton::NormalBack, skin::rgb(10, 20, 30));
        button.SetColor(CFxIconButton::ActiveBack, skin::rgb(200, 210, 220));
        QCOMPARE(button.grab().toImage().pixelColor(1, 1), QColor(10, 20, 30));
        button.setDown(true);
        QCOMPARE(button.grab().toImage().pixelColor(1, 1), QColor(200, 210, 220));
    }

    void checkBoxModeTogglesAndAPlainClickOpensTheLink() {
        LinkCatcher catcher;
        // Links opened through QDesktopServices with the https scheme go to the catcher instead of
        // the desktop until the handler is unset.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        CFxIconButton button;
        button.resize(80, 30);
        button.SetURL("https://example.org/zentrik");
        button.SetCheckBox(true);
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(button.GetCheck());
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(!button.GetCheck());
        QVERIFY(catcher.opened.isEmpty()); // in check-box mode a click only toggles
        // Leaving check-box mode makes the next click open the link that was set before.
        button.SetCheckBox(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl("https://example.org/zentrik")});
        // The handler is unset here because the catcher is a local object that dies with this
        // test.
        QDesktopServices::unsetUrlHandler("https");
        // A 300-character link is cut to kMaxUrlLength characters rather than refused.
        button.SetURL(QString(300, 'a'));
        QCOMPARE(button.url().size(), CFxIconButton::kMaxUrlLength);
    }

    void autoRepeatSendsTheCommandUntilRelease() {
        CFxIconButton button;
        button.resize(80, 30);
        // The interval is 100 before auto-repeat is configured; SetAutoRepeat is then given 5 as
        // its second argument.
        QCOMPARE(button.repeatInterval(), 100);
        button.SetAutoRepeat(true, 5);
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        // The first click is sent on the press itself, not on the release, and repeats follow
        // while the button is held down.
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(clicks.size(), 1); // at once
        // QTRY_VERIFY keeps the event loop running while it polls, which lets the repeat timer
        // fire.
        QTRY_VERIFY(clicks.size() >= 4);
        QTest::mouseRelease(&button, Qt::LeftButton);
        QVERIFY(!button.isDown());
        const qsizetype released = clicks.size();
        // Waiting lets any pending repeat timer fire, and the count must still equal its value at
        // the release.
        QTest::qWait(30);
        QCOMPARE(clicks.size(), released); // nothing after the release, not even a last click
    }
};

QTEST_MAIN(CFxIconButtonTest)
#include "cfxiconbutton.moc"
