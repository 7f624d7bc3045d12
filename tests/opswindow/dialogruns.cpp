// Operations run from the operations dialog's panels, end to end on an emulated drive reached
// through the ASPI service: what the drive ends up as, what the window shows afterwards.
#include "dialogfixture.h"
#include "platform/fileapi.h"

using operations::ZoneState;
using opswindow::OperationsDialog;
using testsupport::DialogFixture;

namespace {
using D = OperationsDialog;

// Builds a root path from the letter, so 'E' and "Autorun.inf" give "E:\Autorun.inf". It is true
// for any attributes other than the invalid marker, so a directory of that name also counts as
// present.
bool onDrive(char letter, const std::string& name) {
    return platform::getFileAttributes(std::string(1, letter) + ":\\" + name) !=
           platform::INVALID_FILE_ATTRIBUTES;
}
} // namespace

// Each slot builds its own DialogFixture, so drives, dialog and drive state never carry over from
// one test to the next.
class DialogRuns : public QObject {
    Q_OBJECT
private slots:
    // Factory Default first leaves a one-zone drive. The slider then splits it into two zones, and
    // the first attempt uses passwords that differ.
    void resizeWithTheSliderMakesTwoZones() {
        DialogFixture f;
        f.plug("RSZ01", 100);
        f.open();
        // Factory Default sits on tab 1. Clicking it only opens its panel; Proceed is what runs
        // it.
        f.dialog->selectTab(1);
        f.click(D::kFactoryDefault);
        f.click(D::kProceed);
        QCOMPARE(f.information(), QString("Factory Default is restored"));
        QCOMPARE(f.state.zone, ZoneState::PublicOnly);
        // A successful run closes its panel, which is what an open panel of 0 shows here and after
        // the later runs.
        QCOMPARE(f.dialog->openPanel(), 0);

        f.dialog->selectTab(0);
        f.click(D::kResize);
        QSlider* slider = f.dialog->sizeSlider();
        // 99 whole MB: steps of about 5 MB up to 19, the one-zone drive shown at the maximum.
        QCOMPARE(slider->maximum(), 19);
        QCOMPARE(slider->minimum(), 2);
        QCOMPARE(slider->value(), 19);
        QCOMPARE(f.text(D::kPublicSize), QString("Public Size: 99 MB"));
        QCOMPARE(f.text(D::kSecureSize), QString("Secure Size: 0 MB"));
        // At the maximum the secure zone is 0 MB, so there is nothing to protect and the password
        // field stays disabled until the slider moves down.
        QVERIFY(!f.enabled(D::kResizePassword));
        slider->setValue(13); // 13 x 99 / 19 = 67 MB, shown as 65
        QCOMPARE(f.text(D::kPublicSize), QString("Public Size: 65 MB"));
        // The secure size is what is left of the whole: 65 shown public plus 34 secure gives the
        // 99 MB.
        QCOMPARE(f.text(D::kSecureSize), QString("Secure Size: 34 MB"));
        QVERIFY(f.enabled(D::kResizePassword));
        // Passwords that differ are refused before anything is sent.
        f.setField(D::kResizePassword, "abc");
        f.setField(D::kResizeConfirmation, "abd");
        f.click(D::kProceed);
        QCOMPARE(
            f.takeBoxes().front(),
            std::string("Zentrik - Password Error: Please ensure the 2 Password entry are equal"));
        QCOMPARE(f.state.zone, ZoneState::PublicOnly);
        QCOMPARE(f.dialog->openPanel(), 7); // the panel stays for another try
        // Only the confirmation is retyped; the password field still holds "abc" from the refused
        // attempt.
        f.setField(D::kResizeConfirmation, "abc");
        f.setField(D::kResizeHint, "first three");
        f.click(D::kProceed);
        QCOMPARE(f.information(), QString("Disk is resized"));
        // The drive now has two zones with the public one shown, and the hint typed on the panel
        // is the one stored on the drive.
        QCOMPARE(f.state.zone, ZoneState::PublicLoggedOff);
        QCOMPARE(f.state.storedHint, std::string("first three"));
        QCOMPARE(f.dialog->openPanel(), 0);
        // The table row for a logged-off public zone, with Login on and Resize off.
        QVERIFY(f.enabled(D::kLogin));
        QVERIFY(!f.enabled(D::kResize));
        QCOMPARE(f.text(D::kZoneText), QString("Public Zone"));
    }

    void loginChangePasswordAndLogoffFromThePanels() {
        DialogFixture f;
        // plug returns the drive letter the emulated drive was given; it is used later for the
        // tray tip and the file checks.
        const char letter = f.plug("LOG01");
        f.open();
        f.makeTwoZones("pw1");
        QCOMPARE(f.state.zone, ZoneState::PublicLoggedOff);
        // Boxes left from setting up two zones are dropped, so each later front() comes from this
        // test's own step.
        f.takeBoxes();

        // A wrong password changes nothing on the drive and leaves the login panel (1) open for
        // another try.
        f.login("wrong");
        QCOMPARE(f.state.zone, ZoneState::PublicLoggedOff);
        QCOMPARE(f.messages.texts().front(), std::string("Incorrect Password !|Please try again."));
        QCOMPARE(f.dialog->openPanel(), 1);
        f.takeBoxes();
        // A blank in the password is refused by the dialog itself.
        f.dialog->panelPassword()->setText("p w");
        f.click(D::kProceed);
        QCOMPARE(f.messages.texts().front(), std::string("Password  contains ILLEGAL_CHARACTER"));
        f.takeBoxes();

        // The same open panel is reused; only its password field changes before Proceed runs
        // again.
        f.dialog->panelPassword()->setText("pw1");
        f.click(D::kProceed);
        QCOMPARE(f.state.zone, ZoneState::SecureLoggedIn);
        QCOMPARE(f.information(), QString("Login to secure partition is completed"));
        QCOMPARE(f.dialog->openPanel(), 0);
        QCOMPARE(f.text(D::kLogin), QString("Logoff"));
        QCOMPARE(f.button(D::kLogin)->toolTip(),
                 QString("Logoff to the public partition for accessing"));
        QCOMPARE(f.dialog->tray().icon(), 143);
        QVERIFY(f.text(D::kFreeText).startsWith("Free:  "));
        // The tip takes the free text after its 7-character "Free:  " prefix, so "Free:  12 MB" on
        // drive E gives "Zentrik(E:) (12 MB)".
        QCOMPARE(f.dialog->tray().tip(),
                 QString("Zentrik(%1:) (%2)").arg(letter).arg(f.text(D::kFreeText).mid(7)));

        f.click(D::kChangePassword);
        QCOMPARE(f.dialog->panelGroup()->title(), QString("Change Password Information"));
        // The change panel takes the old password in the panel's password field, then a matching
        // new password, its confirmation and a new hint.
        f.dialog->panelPassword()->setText("pw1");
        f.dialog->newPasswordField()->setText("pw2");
        f.dialog->confirmationField()->setText("pw2");
        f.dialog->newHintField()->setText("second");
        f.click(D::kProceed);
        QCOMPARE(f.information(), QString("Password is Changed"));
        QCOMPARE(f.state.storedHint, std::string("second"));

        // Login while logged in logs off at once, without a panel.
        f.click(D::kLogin);
        QCOMPARE(f.state.zone, ZoneState::PublicLoggedOff);
        QCOMPARE(f.dialog->openPanel(), 0);
        QCOMPARE(f.information(), QString("Logoff to public partition is completed"));
        QCOMPARE(f.text(D::kLogin), QString("Login"));

        // Logging in with the new password proves that the change reached the drive.
        f.login("pw2");
        QCOMPARE(f.state.zone, ZoneState::SecureLoggedIn);
        // And the menu's Log off does the same.
        f.dialog->menuCommand(opswindow::TrayMenu::kLogoff);
        QCOMPARE(f.state.zone, ZoneState::PublicLoggedOff);
        QCOMPARE(f.state.current, operations::Operation::None);
        // After logoff the shown public zone carries ZenTrik.cfg at its root.
        QVERIFY(onDrive(letter, "ZenTrik.cfg"));
    }

    void writeProtectLeavesOnlyWriteProtectAndLogin() {
        DialogFixture f;
        f.plug("WPR01");
        f.open();
        f.makeTwoZones("pw1");
        // Write-protect runs at once with no panel, so the drive is already locked by the next
        // line.
        f.click(D::kWriteProtect);
        QVERIFY(f.state.writeProtected);
        QCOMPARE(f.dialog->openPanel(), 0);
        QCOMPARE(f.information(), QString("Media is now Locked"));
        QVERIFY(f.enabled(D::kWriteProtect));
        QVERIFY(f.enabled(D::kLogin));
        QVERIFY(!f.enabled(D::kResize));
        QVERIFY(!f.enabled(D::kFormat));
        QVERIFY(!f.enabled(D::kFactoryDefault));
        QVERIFY(!f.enabled(D::kBootDisk));
        QCOMPARE(f.text(D::kWriteProtect), QString("Disable Write-Protect"));
        QCOMPARE(f.text(D::kWriteProtectText), QString("Write-Protect ON"));
        QCOMPARE(f.dialog->tray().icon(), 159);
        QVERIFY(f.dialog->tray().itemChecked(opswindow::TrayMenu::kWriteProtectItem));
        // Logging in still works on a protected drive; the menu switches protection off.
        f.login("pw1");
        QCOMPARE(f.state.zone, ZoneState::SecureLoggedIn);
        QCOMPARE(f.dialog->tray().icon(), 161);
        // The menu item toggles protection off, and the secure-zone buttons such as Resize come
        // back.
        f.dialog->menuCommand(opswindow::TrayMenu::kWriteProtect);
        QVERIFY(!f.state.writeProtected);
        QVERIFY(!f.dialog->tray().itemChecked(opswindow::TrayMenu::kWriteProtectItem));
        QVERIFY(f.enabled(D::kResize));
        QCOMPARE(f.dialog->tray().icon(), 143);
    }

    void formatAndBootDiskFromTheUtilitiesTab() {
        DialogFixture f;
        const char letter = f.plug("UTL01");
        f.open();
        f.dialog->selectTab(1);
        f.click(D::kFactoryDefault);
        f.click(D::kProceed);
        QCOMPARE(f.state.zone, ZoneState::PublicOnly);

        // Format on a public-only drive runs from its panel, stops that panel's blinking warning
        // and leaves Autorun.inf at the root.
        f.click(D::kFormat);
        f.click(D::kProceed);
        QCOMPARE(f.information(), QString("Format is completed"));
        QCOMPARE(f.dialog->openPanel(), 0);
        QVERIFY(!f.dialog->information()->blinking());
        QVERIFY(onDrive(letter, "Autorun.inf"));

        f.click(D::kBootDisk);
        QCOMPARE(f.dialog->openPanel(), 176);
        f.click(D::kProceed);
        QCOMPARE(f.information(), QString("freeDos Boot Disk is created"));
        QVERIFY(onDrive(letter, "KERNEL.SYS"));
        QVERIFY(onDrive(letter, "COMMAND.COM"));
        // The factory default, format and boot disk runs together raised no message box.
        QVERIFY(f.takeBoxes().empty());
    }

    // A drive that stops answering: the report, then nothing usable until a rescan finds it.
    void noResponseLeavesTheDialogDisabledUntilARescan() {
        DialogFixture f;
        f.plug("NOR01");
        f.open();
        // Opens the drive's image directly, outside the dialog, and writes count into its
        // noAnswerCount fault; faults(0) clears it again.
        auto faults = [&f](std::uint32_t count) {
            emulator::EmulatedDrive drive(f.images["NOR01"]);
            std::string error;
            QVERIFY(drive.modify(
                [count](emulator::DriveState& s) { s.faults.noAnswerCount = count; }, error));
        };
        faults(50);
        f.click(D::kWriteProtect);
        // QVERIFY2 prints the actual text on failure, since the code between the brackets varies.
        QVERIFY2(f.information().startsWith("CRITICAL ERROR("), qPrintable(f.information()));
        QVERIFY(f.information().endsWith("): Device No Response"));
        QVERIFY(!f.state.writeProtected);
        QVERIFY(!f.dialog->deviceBox()->isEnabled());
        // Every operation button, Proceed included, is disabled, and only one box is shown for the
        // failure.
        for (int id : {D::kLogin, D::kChangePassword, D::kWriteProtect, D::kResize, D::kFormat,
                       D::kBootDisk, D::kFactoryDefault, D::kProceed}) {
            QVERIFY2(!f.enabled(id), qPrintable(QString::number(id)));
        }
        QCOMPARE(f.messages.boxes().size(), std::size_t(1));
        faults(0);
        // With the fault cleared, a device change and its 1500 ms rescan timer find the drive
        // again and re-enable its buttons.
        f.dialog->deviceChanged();
        f.clock.advance(1500);
        QVERIFY(f.enabled(D::kWriteProtect));
        QVERIFY(f.enabled(D::kFormat));
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file; QTEST_MAIN
// runs each private slot in order.
QTEST_MAIN(DialogRuns)
#include "dialogruns.moc"
