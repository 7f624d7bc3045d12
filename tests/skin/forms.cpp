// The skinned forms run the operation layer's own checks and stay open while a check refuses.
#include "skin/cfxslider.h"
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "frontend/recordingfrontend.h"
#include "operations/passwordentry.h"
#include "operations/zonesizing.h"
#include "skin/changepassworddialog.h"
#include "skin/logindialog.h"
#include "skin/sizingdialog.h"

// Each test builds a form, a dialog over it and a check from the operation layer, then drives the
// dialog by keys and clicks.
class Forms : public QObject {
    Q_OBJECT

private slots:
    void loginStaysOpenWhileThePasswordIsRefused();
    void loginHintButtonShowsTheStoredHint();
    void changePasswordStaysOpenOnAMismatch();
    void sizingShowsTheCheckedSizes();
};

void Forms::loginStaysOpenWhileThePasswordIsRefused() {
    frontend::RecordingFrontEnd ui;
    frontend::LoginForm form;
    int checks = 0;
    // The check handed to the dialog runs on every confirm. Counting the calls shows that the
    // first button and Enter each run it exactly once.
    skin::LoginDialog dialog(nullptr, form, [&](frontend::LoginForm& f) {
        ++checks;
        return operations::acceptLoginForm(ui, f);
    });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Entry is limited to 8 characters and is masked.
    QCOMPARE(dialog.passwordEdit()->maxLength(), 8);
    QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
    // The hyphen makes the check refuse. On refusal the dialog stays open, the field is emptied
    // and the message goes to the recording front end.
    QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("ab-cd"));
    QTest::mouseClick(dialog.button(skin::kIdFirstButton), Qt::LeftButton);
    QCOMPARE(checks, 1);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.passwordEdit()->text().isEmpty()); // emptied by the check
    // The recorded text carries the check's exact wording, spaces included.
    QCOMPARE(ui.texts().back(), std::string(" Password  contains ILLEGAL_CHARACTER"));

    // Enter confirms too, and a sound password closes the form with it.
    QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("Secret12"));
    // Return in the password field confirms like the first button does, and it runs the check
    // again.
    QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return);
    QCOMPARE(checks, 2);
    QVERIFY(!dialog.isVisible());
    // Result 1 is the first button's answer. The accepted password is copied into the form, and
    // the field is cleared afterwards.
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(form.password, std::string("Secret12"));
    QVERIFY(dialog.passwordEdit()->text().isEmpty());
}

void Forms::loginHintButtonShowsTheStoredHint() {
    frontend::LoginForm form;
    form.storedHint = "the cat's name";
    // An empty check is passed because this test never confirms.
    skin::LoginDialog dialog(nullptr, form, {});
    dialog.show();
    // The hint stays hidden until it is asked for.
    QVERIFY(dialog.hintBox()->toPlainText().isEmpty());
    QAbstractButton* hint = dialog.button(2104);
    QCOMPARE(hint->toolTip(), QStringLiteral("Retrieve Old Password Hint"));
    // Clicking the hint button fills the box with the stored hint and leaves the dialog open.
    QTest::mouseClick(hint, Qt::LeftButton);
    QCOMPARE(dialog.hintBox()->toPlainText(), QStringLiteral("the cat's name"));
    QVERIFY(dialog.isVisible());
    QTest::mouseClick(dialog.button(skin::kIdSecondButton), Qt::LeftButton);
    // The second button closes the dialog with result 2.
    QCOMPARE(dialog.result(), 2);
}

void Forms::changePasswordStaysOpenOnAMismatch() {
    frontend::RecordingFrontEnd ui;
    frontend::ChangePasswordForm form;
    skin::ChangePasswordDialog dialog(nullptr, form, [&](frontend::ChangePasswordForm& f) {
        return operations::acceptChangePasswordForm(ui, f);
    });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Focus starts on the old password field when the dialog is shown.
    QCOMPARE(QApplication::focusWidget(), dialog.oldPasswordEdit());
    dialog.oldPasswordEdit()->setText(QStringLiteral("old1"));
    dialog.newPasswordEdit()->setText(QStringLiteral("abc"));
    dialog.confirmationEdit()->setText(QStringLiteral("abd"));
    // Typing 50 characters into the hint box leaves 40, which is its limit.
    QTest::keyClicks(dialog.newHintBox(), QString(50, QLatin1Char('h')));
    QCOMPARE(dialog.newHintBox()->toPlainText().size(), 40);
    QTest::mouseClick(dialog.button(skin::kIdFirstButton), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    // A mismatch between the new password and its confirmation keeps the dialog open, and the
    // message's two parts are joined by "|".
    QCOMPARE(ui.texts().back(), std::string("Your new and comfirm password do not match !|"
                                            "Please ensure these entries are the same."));
    dialog.confirmationEdit()->setText(QStringLiteral("abc"));
    QTest::mouseClick(dialog.button(skin::kIdFirstButton), Qt::LeftButton);
    // With matching entries the check passes, and the form receives the new password and the hint
    // as cut to 40.
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(form.newPassword, std::string("abc"));
    QCOMPARE(form.newHint, std::string(40, 'h'));
}

void Forms::sizingShowsTheCheckedSizes() {
    frontend::RecordingFrontEnd ui;
    frontend::SizingForm form;
    // Of a 1000 MB total, 300 MB secure leaves 700 MB public, as the labels show.
    form.totalMb = 1000;
    form.secureMb = 300;
    skin::SizingDialog dialog(
        nullptr, form, [&](frontend::SizingForm& f) { return operations::CheckSizes(ui, f); });
    dialog.show();
    QCOMPARE(dialog.publicText()->text(), QStringLiteral("Public Size: 700 MB"));
    QCOMPARE(dialog.secureText()->text(), QStringLiteral("Secure Size: 300 MB"));
    // The password field is enabled while the secure zone is nonzero.
    QVERIFY(dialog.passwordEdit()->isEnabled());

    // A size typed and applied (Enter in its field, or the third button) moves the slider; at
    // 0 there is no secure zone and no password is asked for.
    dialog.sizeEdit()->setFocus();
    // selectAll makes the typed 250 replace the 300 already in the field.
    dialog.sizeEdit()->selectAll();
    QTest::keyClicks(dialog.sizeEdit(), QStringLiteral("250"));
    // Enter in the size field applies the size without closing the dialog.
    QTest::keyClick(dialog.sizeEdit(), Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.secureMb(), 250u);
    QCOMPARE(dialog.slider()->value(), 750); // the slider counts the public part
    QCOMPARE(dialog.publicText()->text(), QStringLiteral("Public Size: 750 MB"));
    dialog.sizeEdit()->setText(QStringLiteral("0"));
    // Button 3 applies the typed size as Enter does.
    QTest::mouseClick(dialog.button(3), Qt::LeftButton);
    QCOMPARE(dialog.secureMb(), 0u);
    QCOMPARE(dialog.secureText()->text(), QStringLiteral("Secure Size: 0 MB"));
    // With no secure zone, both the password field and the hint field are disabled.
    QVERIFY(!dialog.passwordEdit()->isEnabled());
    QVERIFY(!dialog.hintBox()->isEnabled());
    // Applying a size does not enforce the 16 MB public minimum: a secure size of 1000 leaves 0
    // public, and only a confirm corrects that, as shown below.
    dialog.sizeEdit()->setText(QStringLiteral("5000"));
    QTest::mouseClick(dialog.button(3), Qt::LeftButton);
    QCOMPARE(dialog.secureMb(), 1000u); // no more than the disk

    // A public zone below 16 MB is corrected without a word; the passwords must then match.
    dialog.setSecureMb(995);
    dialog.passwordEdit()->setText(QStringLiteral("abc"));
    dialog.confirmationEdit()->setText(QStringLiteral("xyz"));
    QTest::mouseClick(dialog.button(skin::kIdFirstButton), Qt::LeftButton);
    // The corrected size is kept even though the mismatched passwords hold the dialog open.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.secureMb(), 984u);
    QCOMPARE(dialog.publicText()->text(), QStringLiteral("Public Size: 16 MB"));
    dialog.confirmationEdit()->setText(QStringLiteral("abc"));
    QTest::mouseClick(dialog.button(skin::kIdFirstButton), Qt::LeftButton);
    // The form receives the corrected 984, not the 995 set earlier.
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(form.secureMb, 984u);
    QCOMPARE(form.password, std::string("abc"));
}

QTEST_MAIN(Forms)
#include "forms.moc"
