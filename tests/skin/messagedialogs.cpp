// The skinned message dialogs: what closes them, what they answer, and how large their text is.
#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "skin/cfxmessage2dialog.h"
#include "skin/cfxmessagedialog.h"
#include "skin/noticedialog.h"

using skin::CFxMessage2Dialog;
using skin::CFxMessageDialog;
using skin::DisplayMetrics;

// Each test builds a dialog directly and drives it by key, by click or by its own timer, then
// reads result() for the answer.
class MessageDialogs : public QObject {
    Q_OBJECT

private slots:
    void oneButtonMessageIgnoresEnterAndEscape();
    void firstButtonAnswersOneWhileTheSecondHasTheFocus();
    void secondButtonAnswersTwo();
    void textKeepsItsPixelHeight_data();
    void textKeepsItsPixelHeight();
    void twoTextsFirstInRed();
    void noticeClosesItselfAsConfirmed();
};

void MessageDialogs::oneButtonMessageIgnoresEnterAndEscape() {
    CFxMessageDialog dialog;
    dialog.SetText(QStringLiteral("\n\rSystem Out of memory."));
    // With a single button, the first and second buttons are hidden and only the single button can
    // close the dialog.
    dialog.SetSingleButton();
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.button(skin::kIdSingleButton)->isVisible());
    QVERIFY(!dialog.button(skin::kIdFirstButton)->isVisible());
    QVERIFY(!dialog.button(skin::kIdSecondButton)->isVisible());
    // Each key goes both to the dialog and to the button, so neither the dialog's default key
    // handling nor the button's own may close it.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(&dialog, Qt::Key(key));
        QTest::keyClick(dialog.button(skin::kIdSingleButton), Qt::Key(key));
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(finished.count(), 0);
    // The line breaks of the program's texts ("\n\r") become plain new lines.
    QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("\nSystem Out of memory."));
    // Only a click closes the dialog, finishing it once with result 1.
    QTest::mouseClick(dialog.button(skin::kIdSingleButton), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(dialog.result(), 1);
}

void MessageDialogs::firstButtonAnswersOneWhileTheSecondHasTheFocus() {
    CFxMessageDialog dialog;
    dialog.SetText(QStringLiteral("Format will erase all your data !"));
    dialog.SetTitleBitmap(440);
    dialog.SetIconBitmap(441);
    // Focus goes to the second button when the dialog is shown, as the check after show()
    // confirms.
    dialog.SetFocusSecond();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.button(skin::kIdSecondButton));
    QVERIFY(!dialog.button(skin::kIdSingleButton)->isVisible());
    // Enter neither confirms nor takes the focused second button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    // A click on the first button answers 1 even though the second button holds the focus.
    QTest::mouseClick(dialog.button(skin::kIdFirstButton), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), 1);
}

void MessageDialogs::secondButtonAnswersTwo() {
    CFxMessage2Dialog dialog;
    dialog.SetText(QStringLiteral("first"), QStringLiteral("second"));
    dialog.show();
    // The second button closes the dialog with result 2.
    QTest::mouseClick(dialog.button(skin::kIdSecondButton), Qt::LeftButton);
    QCOMPARE(dialog.result(), 2);
}

// Each point size is 9 scaled by 96 over the dpi: 9*96/120 = 7.2 and 9*96/144 = 6, and all of them
// come to 12 pixels.
void MessageDialogs::textKeepsItsPixelHeight_data() {
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("pointSize");
    QTest::newRow("96 dpi") << 96.0 << 9.0;
    QTest::newRow("120 dpi") << 120.0 << 7.2;
    QTest::newRow("144 dpi") << 144.0 << 6.0;
}

void MessageDialogs::textKeepsItsPixelHeight() {
    QFETCH(double, dpi);
    QFETCH(double, pointSize);
    // The same metrics go to all three dialogs, so each sizes its text from the dpi given here
    // rather than from the screen's.
    const DisplayMetrics screen{dpi, dpi};
    CFxMessageDialog one(nullptr, screen);
    CFxMessage2Dialog two(nullptr, screen);
    skin::NoticeDialog notice(nullptr, screen);
    QCOMPARE(one.messagePointSize(), pointSize);
    // 9 points at 96 pixels per inch are 12 pixels; the size divided by the scale keeps them.
    for (const skin::CFxLabel* label :
         {one.messageLabel(), two.firstLabel(), two.secondLabel(), notice.messageLabel()}) {
        QCOMPARE(label->font().pixelSize(), 12);
        QVERIFY(label->font().bold());
        // Each label keeps the point size it was given, not one rounded back from pixels.
        QCOMPARE(label->pointSize(), pointSize);
    }
}

void MessageDialogs::twoTextsFirstInRed() {
    CFxMessage2Dialog dialog;
    dialog.SetText(QStringLiteral("Your new and comfirm password do not match !"),
                   QStringLiteral("Please ensure these entries are the same."));
    // The first text is red and the second black, both on a white background.
    QCOMPARE(dialog.firstLabel()->textColor(), skin::rgb(255, 0, 0));
    QCOMPARE(dialog.secondLabel()->textColor(), skin::rgb(0, 0, 0));
    QCOMPARE(dialog.firstLabel()->bkColor(), skin::rgb(255, 255, 255));
    // The two labels must not overlap, so both texts can be seen at once.
    QVERIFY(!dialog.firstLabel()->geometry().intersects(dialog.secondLabel()->geometry()));
}

void MessageDialogs::noticeClosesItselfAsConfirmed() {
    // The third argument shortens the shown time to 50 for the test; kShownMilliseconds, checked
    // below, is 3000.
    skin::NoticeDialog notice(nullptr, DisplayMetrics{}, 50);
    QElapsedTimer clock;
    clock.start();
    // Runs modally, as the eject shows it; nothing but its own timer ends it.
    const int answer = notice.DoModal();
    // The timer ends the dialog with answer 1, just as a confirm would.
    QCOMPARE(answer, 1);
    // The lower bound leaves slack for coarse timers, and the upper bound fails a dialog that
    // waits the full 3000.
    QVERIFY(clock.elapsed() >= 45);
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(notice.messageLabel()->text(),
             QStringLiteral("The Corvane Velmo Drive can now be safely removed from the system."));
    QCOMPARE(skin::NoticeDialog::kShownMilliseconds, 3000);
}

QTEST_MAIN(MessageDialogs)
#include "messagedialogs.moc"
