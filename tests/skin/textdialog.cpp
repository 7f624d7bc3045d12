// The text dialog's three modes: agreement, licence and drive information.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "skin/gpltext.h"
#include "skin/textdialog.h"

class TextDialogModes : public QObject {
    Q_OBJECT

private slots:
    void informationShowsOnlyOk();
    void agreementAnswersByItsButtons();
    void licenceIsTheGplToItsEnd();
    void paragraphsJoinWrappedLines();
};

// Setting information mode replaces any title set before it with the mode's fixed title. The \r\n
// line ends come back as \n from the read-only text box. Only OK is offered, and clicking it gives
// result 1.
void TextDialogModes::informationShowsOnlyOk() {
    skin::TextDialog dialog;
    dialog.setWindowTitle(QStringLiteral("something the template says"));
    dialog.setInformationText(QStringLiteral("Power on hours: 12\r\nTemperature: 31"));
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Zentrik - Drive Information"));
    QVERIFY(dialog.okButton()->isVisible());
    QVERIFY(!dialog.agreeButton()->isVisible());
    QVERIFY(!dialog.declineButton()->isVisible());
    QCOMPARE(dialog.textBox()->toPlainText(),
             QStringLiteral("Power on hours: 12\nTemperature: 31"));
    QVERIFY(dialog.textBox()->isReadOnly());
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), 1);
}

// Each answer gets a fresh dialog. Agree gives result 1 and decline gives 2. Closing the window
// without clicking either button also gives 2, the same as declining.
void TextDialogModes::agreementAnswersByItsButtons() {
    for (const bool agree : {true, false}) {
        skin::TextDialog dialog;
        dialog.setAgreementMode();
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ZenTrik - License (End User)"));
        QVERIFY(!dialog.okButton()->isVisible());
        QVERIFY(dialog.textBox()->toPlainText().startsWith(QStringLiteral("ZENTRIK END-USER")));
        // Enter accepts nothing: the agreement is answered by a click.
        QTest::keyClick(&dialog, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(agree ? dialog.agreeButton() : dialog.declineButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), agree ? 1 : 2);
    }
    skin::TextDialog closed;
    closed.setAgreementMode();
    closed.show();
    closed.close();
    QCOMPARE(closed.result(), 2);
}

// With no mode set, the dialog shows the GPL licence from its title line to END OF TERMS AND
// CONDITIONS. Blank lines are kept between paragraphs, as around Preamble. The agree button is
// still visible in this mode.
void TextDialogModes::licenceIsTheGplToItsEnd() {
    skin::TextDialog dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ZenTrik - License (FreeDos)"));
    const QString text = dialog.textBox()->toPlainText();
    QVERIFY(text.startsWith(QStringLiteral("GNU GENERAL PUBLIC LICENSE\nVersion 2, June 1991")));
    QVERIFY(text.endsWith(QStringLiteral("END OF TERMS AND CONDITIONS")));
    QVERIFY(text.contains(QStringLiteral("\n\nPreamble\n\n")));
    QVERIFY(dialog.agreeButton()->isVisible());
}

void TextDialogModes::paragraphsJoinWrappedLines() {
    const QString licence =
        QStringLiteral("\t\tTITLE\n\t\tVersion 9\n\n Copyright line\n Address line\n\n"
                       "  First line\nwrapped on.\n\n    a) Item\n    wrapped.\n\n"
                       "\t\tEND OF TERMS AND CONDITIONS\n\nHow to apply them\n");
    QCOMPARE(skin::paragraphsOf(licence),
             QStringLiteral("TITLE\r\nVersion 9\r\n\r\nCopyright line\r\nAddress line\r\n\r\n"
                            "First line wrapped on.\r\n\r\na) Item wrapped.\r\n\r\n"
                            "END OF TERMS AND CONDITIONS"));
}

QTEST_MAIN(TextDialogModes)
#include "textdialog.moc"
