// The operations dialog without runs of operations: the device box over the ASPI scan, the
// button states of each zone state, the blinking warning, the keyboard and its Tab order, the
// device-change timer, eject, the file manager, the registry reset and Exit.
#include <QTabBar>
#include <QTimer>

#include "dialogfixture.h"
#include "install/settings.h"
#include "opswindow/opswindowstart.h"
#include "platform/commandline.h"
#include "platform/fileapi.h"
#include "platform/profile.h"

using operations::ZoneState;
using opswindow::HintEdit;
using opswindow::OperationsDialog;
using opswindow::TrayMenu;
using testsupport::DialogFixture;

namespace {
using D = OperationsDialog;

// Writes the zone straight into the fixture's drive state and makes the dialog redraw from it.
// loggedIn and twoZones are derived from the zone: PublicLoggedOff gives loggedIn false and
// twoZones true, SecureLoggedIn gives both true, and Blank or PublicOnly give both false.
void setZone(DialogFixture& f, ZoneState zone, bool writeProtect) {
    f.state.zone = zone;
    f.state.loggedIn = zone == ZoneState::SecureLoggedIn;
    f.state.twoZones = zone == ZoneState::SecureLoggedIn || zone == ZoneState::PublicLoggedOff;
    f.state.writeProtected = writeProtect;
    f.dialog->driveStateChanged(false);
}
} // namespace

// Each slot plugs its own emulated drives, or none at all, so every test starts from a fresh scan.
class DialogState : public QObject {
    Q_OBJECT
private slots:
    // With nothing plugged, the scan finds no drive and every operation button, the device box and
    // the tray's Eject item are off.
    void noDriveDisablesEverything() {
        DialogFixture f;
        f.open();
        QCOMPARE(f.text(D::kDeviceCount), QString("0 Device Detected"));
        QCOMPARE(f.dialog->deviceBoxText(), QString("No Corvane Device Found"));
        QVERIFY(!f.dialog->deviceBox()->isEnabled());
        for (int id : {D::kLogin, D::kChangePassword, D::kWriteProtect, D::kResize, D::kFormat,
                       D::kBootDisk, D::kFactoryDefault, D::kProceed}) {
            QVERIFY2(!f.enabled(id), qPrintable(QString::number(id)));
        }
        // The same icon value appears later with several drives and no choice made, and after an
        // eject.
        QCOMPARE(f.dialog->tray().icon(), 235);
        QCOMPARE(f.dialog->tray().tip(), QString("Zentrik: No Corvane Device Found"));
        QCOMPARE(f.dialog->tray().itemText(TrayMenu::kInformationItem), QString("No Device Found"));
        QVERIFY(!f.dialog->tray().itemEnabled(TrayMenu::kEjectItem));
        // A menu command on no drive says so and sends nothing.
        f.dialog->menuCommand(TrayMenu::kEject);
        QCOMPARE(f.takeBoxes(),
                 std::vector<std::string>{"Zentrik - Device Error: No Device Found"});
    }

    // With a single drive the box has nothing to choose, so it stays disabled and the drive is
    // selected and scanned at once.
    void oneDriveIsSelectedWithoutUserAction() {
        DialogFixture f;
        const char letter = f.plug("ONE01");
        f.open();
        QCOMPARE(f.text(D::kDeviceCount), QString("1 Device Detected"));
        QCOMPARE(f.dialog->deviceBoxText(), QString("K3-USB (ONE01) - %1:").arg(letter));
        QVERIFY(!f.dialog->deviceBox()->isEnabled());
        QCOMPARE(f.drive.selected, 1);
        QCOMPARE(f.drive.driveLetter, letter);
        QCOMPARE(f.drive.hostAdapter, 0); // the first drive of the map on the first adapter
        QCOMPARE(f.state.zone, ZoneState::Blank);
        // A blank drive: layout operations only.
        QVERIFY(!f.enabled(D::kLogin));
        QVERIFY(!f.enabled(D::kChangePassword));
        QVERIFY(f.enabled(D::kResize));
        QVERIFY(f.enabled(D::kFormat));
        QVERIFY(f.enabled(D::kBootDisk));
        QVERIFY(f.enabled(D::kFactoryDefault));
        QCOMPARE(f.text(D::kWriteProtect), QString("Enable Write-Protect"));
        QCOMPARE(f.text(D::kWriteProtectText), QString("Write-Protect OFF"));
        QVERIFY(f.text(D::kTotalText).startsWith("Total: "));
        QCOMPARE(f.dialog->tray().icon(), 150);
        QVERIFY(f.dialog->tray().itemEnabled(TrayMenu::kEjectItem));
        QVERIFY(f.takeBoxes().empty());
    }

    void severalDrivesWaitForAChoice() {
        DialogFixture f;
        // Plugged in the order BBB02 then AAA01, so the sorted box lists them the other way round.
        const char first = f.plug("BBB02");
        const char second = f.plug("AAA01");
        f.open();
        QCOMPARE(f.text(D::kDeviceCount), QString("2 Device Detected"));
        QVERIFY(f.dialog->deviceBox()->isEnabled());
        QCOMPARE(f.dialog->deviceBoxText(), QString("Please Select a Target Device"));
        // A selected value of 0 means no target yet, so Format stays off until a line is chosen.
        QCOMPARE(f.drive.selected, 0);
        QVERIFY(!f.enabled(D::kFormat));
        QCOMPARE(f.dialog->tray().tip(), QString("Zentrik: Please select a target device"));
        QCOMPARE(f.dialog->tray().icon(), 235);
        // The box is sorted; each line still leads to its own drive.
        QCOMPARE(f.dialog->deviceBox()->itemText(0), QString("K3-USB (AAA01) - %1:").arg(second));
        // Index 1 in the sorted box is BBB02, the first drive plugged, which is why the letter
        // expected is first.
        f.dialog->deviceBox()->setCurrentIndex(1);
        QCOMPARE(f.dialog->SelectTargetDrive(), 0);
        QCOMPARE(f.drive.driveLetter, first);
        QVERIFY(f.enabled(D::kFormat));
        QCOMPARE(f.dialog->tray().icon(), 150);
    }

    // The button table, row by row, with write-protect off and on.
    void buttonStatesFollowZoneAndWriteProtect_data() {
        // One row per zone, with write-protect off and on. expected holds one character per button
        // in the order given by the comment on its column, so "110111" for a public zone turns off
        // only Resize.
        QTest::addColumn<int>("zone");
        QTest::addColumn<bool>("wp");
        QTest::addColumn<QString>("expected"); // login change resize boot format factory
        QTest::addColumn<QString>("loginText");
        QTest::newRow("blank") << int(ZoneState::Blank) << false << "001111"
                               << "Login";
        // On a protected blank drive only Boot Disk stays usable: 000100.
        QTest::newRow("blank, protected") << int(ZoneState::Blank) << true << "000100"
                                          << "Login";
        QTest::newRow("public only") << int(ZoneState::PublicOnly) << false << "001111"
                                     << "Login";
        QTest::newRow("public only, protected") << int(ZoneState::PublicOnly) << true << "000000"
                                                << "Login";
        QTest::newRow("public zone") << int(ZoneState::PublicLoggedOff) << false << "110111"
                                     << "Login";
        QTest::newRow("public zone, protected")
            << int(ZoneState::PublicLoggedOff) << true << "110000"
            << "Login";
        QTest::newRow("secure zone") << int(ZoneState::SecureLoggedIn) << false << "111011"
                                     << "Logoff";
        QTest::newRow("secure zone, protected")
            << int(ZoneState::SecureLoggedIn) << true << "110000"
            << "Logoff";
    }
    // Builds the enabled string in the same button order as the expected column, then checks the
    // write-protect button, which is enabled in every row.
    void buttonStatesFollowZoneAndWriteProtect() {
        QFETCH(int, zone);
        QFETCH(bool, wp);
        QFETCH(QString, expected);
        QFETCH(QString, loginText);
        DialogFixture f;
        f.plug("TAB01");
        f.open();
        setZone(f, ZoneState(zone), wp);
        QString actual;
        for (int id : {D::kLogin, D::kChangePassword, D::kResize, D::kBootDisk, D::kFormat,
                       D::kFactoryDefault}) {
            actual += f.enabled(id) ? '1' : '0';
        }
        QCOMPARE(actual, expected);
        QVERIFY(f.enabled(D::kWriteProtect));
        QCOMPARE(f.text(D::kLogin), loginText);
        QCOMPARE(f.text(D::kWriteProtect),
                 wp ? QString("Disable Write-Protect") : QString("Enable Write-Protect"));
        QCOMPARE(f.button(D::kWriteProtect)->toolTip(),
                 wp ? QString("Unlock the media to allow all type of access")
                    : QString("Lock the media to deny all type of access"));
        // The notification icon and menu follow the same state.
        const bool secure = zone == int(ZoneState::SecureLoggedIn);
        f.state.noLayout = false;
        f.dialog->driveStateChanged(false);
        QCOMPARE(f.dialog->tray().icon(), secure ? (wp ? 161 : 143) : (wp ? 159 : 150));
        QCOMPARE(f.dialog->tray().itemChecked(TrayMenu::kWriteProtectItem), wp);
        QCOMPARE(f.dialog->tray().itemEnabled(TrayMenu::kLogoffItem), secure);
    }

    void panelsBlinkAsTheirWarningsSay() {
        DialogFixture f;
        f.plug("BLK01");
        f.open();
        opswindow::BlinkingEdit* info = f.dialog->information();
        // Each step names the tab that holds the button, the caption and Proceed text its panel
        // must show, the warning text and whether that warning blinks; Boot Disk is the one that
        // does not.
        struct Step {
            int tab;
            int button;
            const char* caption;
            const char* proceed;
            const char* text;
            bool blinks;
        };
        const Step steps[] = {
            {1, D::kFormat, "Format Information", "Proceed to Format",
             "Format will ERASE ALL DATA in the CURRENT ZONE. ", true},
            {1, D::kBootDisk, "Bootability Information", "Proceed to Create Bootable drive",
             "Create a corvane USB boot disk. )", false},
            {0, D::kResize, "Resize Disk Information", "Proceed to Resize Disk",
             "Resize the disk to a ONE or TWO zone disk, ALL DATA WILL BE ERASE", true},
            {1, D::kFactoryDefault, "Factory Default Information",
             "Proceed to Restore to Factory Default",
             "Restore to factory default will ERASE ALL DATA in the DRIVE.", true},
        };
        for (const Step& step : steps) {
            f.dialog->selectTab(step.tab);
            f.click(step.button);
            QCOMPARE(f.dialog->panelGroup()->title(), QString(step.caption));
            QCOMPARE(f.text(D::kProceed), QString(step.proceed));
            QVERIFY(f.button(D::kProceed)->isVisibleTo(f.dialog.get()));
            QCOMPARE(f.information(), QString(step.text));
            QCOMPARE(info->blinking(), step.blinks);
            // Once a second the text turns red and back.
            f.clock.advance(1000);
            QCOMPARE(info->currentTextColor() == QColor(255, 0, 0), step.blinks);
            f.clock.advance(1000);
            QVERIFY(info->currentTextColor() != QColor(255, 0, 0));
        }
        // Login stops the blinking (a drive with a secure zone, the public one shown).
        setZone(f, ZoneState::PublicLoggedOff, false);
        f.dialog->selectTab(1);
        f.click(D::kFormat);
        f.clock.advance(1000);
        QVERIFY(info->blinking());
        f.dialog->selectTab(0);
        // Opening the login panel stops the format warning's blinking and resets its phase to 0.
        f.click(D::kLogin);
        QVERIFY(!info->blinking());
        QCOMPARE(info->phase(), 0);
        QCOMPARE(f.dialog->openPanel(), 1);
        // The licence declined leaves the open panel as it was.
        f.messages.licenceAccepted = false;
        f.dialog->selectTab(1);
        f.click(D::kBootDisk);
        QCOMPARE(f.dialog->openPanel(), 1);
        QCOMPARE(f.dialog->panelGroup()->title(), QString("Login Information"));
    }

    void hintButtonShowsAndHidesTheStoredHint() {
        DialogFixture f;
        f.plug("HNT01");
        // The stored hint is set after the redraw; the test expects the field to show this value
        // once the hint button is clicked.
        f.open(true);
        setZone(f, ZoneState::PublicLoggedOff, false);
        f.state.storedHint = "the cat's name";
        f.click(D::kLogin);
        QVERIFY(f.dialog->panelPassword()->echoMode() == QLineEdit::Password);
        // The password is masked and limited to 8 characters.
        QCOMPARE(f.dialog->panelPassword()->maxLength(), 8);
        QVERIFY(!f.dialog->storedHintField()->isVisible());
        f.dialog->hintButton()->click();
        QVERIFY(f.dialog->storedHintField()->isVisible());
        QCOMPARE(f.dialog->storedHintField()->text(), QString("the cat's name"));
        f.dialog->hintButton()->click();
        QVERIFY(!f.dialog->storedHintField()->isVisible());
        // Enter on the hint button toggles it and goes back to the password.
        f.dialog->hintButton()->setFocus();
        // Return on the hint button toggles the hint and hands focus back to the password.
        QTest::keyClick(f.dialog->hintButton(), Qt::Key_Return);
        QVERIFY(f.dialog->storedHintField()->isVisible());
        QVERIFY(f.dialog->panelPassword()->hasFocus());
    }

    // The drive keeps a hint of 40 characters on one line: the box wraps what is typed, keeps
    // 40 characters of it, and neither a typed nor a pasted line break gets into the hint.
    void newHintBoxKeepsFortyCharactersOnOneLine() {
        DialogFixture f;
        f.plug("HNT02");
        f.open(true);
        setZone(f, ZoneState::PublicLoggedOff, false);
        f.click(D::kChangePassword);
        HintEdit* box = f.dialog->newHintField();
        QVERIFY(box->isVisible());
        box->setFocus();
        // 45 characters are typed, but only the first 40 are kept, all in one block.
        QTest::keyClicks(box, QString(45, QLatin1Char('w')));
        QCOMPARE(box->text(), QString(40, QLatin1Char('w')));
        QCOMPARE(box->blockCount(), 1);
        box->setText(QString());
        // A pasted line break turns into a space, so "first line\nsecond line" becomes "first line
        // second line".
        box->insertPlainText(QStringLiteral("first line\nsecond line"));
        QCOMPARE(box->text(), QStringLiteral("first line second line"));
        // Enter moves on to Proceed as in the other fields, and adds nothing.
        box->setFocus();
        // Return inserts nothing and moves focus to Proceed; panelValues reads the hint from this
        // box.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->text(), QStringLiteral("first line second line"));
        QVERIFY(f.button(D::kProceed)->hasFocus());
        QCOMPARE(f.dialog->panelValues().hint, std::string("first line second line"));
    }

    void escNeverClosesAndEnterOutsideAPanelDoesNothing() {
        DialogFixture f;
        f.plug("KEY01");
        f.open(true);
        QPushButton* protect = f.button(D::kWriteProtect);
        protect->setFocus();
        // Return and Enter on a button outside a panel do nothing; only Space clicks it.
        QTest::keyClick(protect, Qt::Key_Return);
        QTest::keyClick(protect, Qt::Key_Enter);
        QTest::keyClick(protect, Qt::Key_Space); // a click: the write-protect runs at once
        QVERIFY(f.state.writeProtected);
        QTest::keyClick(protect, Qt::Key_Return);
        QVERIFY(f.state.writeProtected); // Enter did not click it back
        // Escape, whether sent to the dialog or to the button, neither hides the dialog nor sets a
        // result.
        QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
        QTest::keyClick(protect, Qt::Key_Escape);
        QVERIFY(f.dialog->isVisible());
        QCOMPARE(f.dialog->result(), 0);
        QCOMPARE(f.dialog->openPanel(), 0);
    }

    // Each row: how the dialog stands, where the focus is, where Tab takes it.
    void tabOrderFollowsTheDialogsTable() {
        DialogFixture f;
        f.plug("TAB02");
        D& d = f.open(true);
        // control looks a widget up by id at the moment it is called, after the row's prepare has
        // run.
        auto control = [&d](int id) { return d.control(id); };
        struct Row {
            const char* name;
            std::function<void()> prepare;
            std::function<QWidget*()> from;
            std::function<QWidget*()> to;
        };
        // zone closes any panel, sets the state and returns to tab 0. panel does the same, then
        // opens a panel by clicking a button on the given tab.
        auto zone = [&f](ZoneState z, bool wp = false) {
            return [&f, z, wp] {
                f.dialog->ClosePanel();
                setZone(f, z, wp);
                f.dialog->selectTab(0);
            };
        };
        auto panel = [&f](ZoneState z, int tab, int button) {
            return [&f, z, tab, button] {
                f.dialog->ClosePanel();
                setZone(f, z, false);
                f.dialog->selectTab(tab);
                f.click(button);
            };
        };
        // at defers the lookup, so each row finds its widget only after its state has been set up.
        auto at = [control](int id) { return [control, id] { return control(id); }; };
        const ZoneState off = ZoneState::PublicLoggedOff;
        const ZoneState blank = ZoneState::Blank;
        const ZoneState secure = ZoneState::SecureLoggedIn;
        // Disabled controls are skipped: on a blank drive Login and Change Password are off, so
        // Tab from Write-Protect lands on Resize. With the slider at its maximum the resize
        // password is off, so Tab goes straight to Proceed.
        const Row rows[] = {
            {"device box to tabs", zone(blank), at(D::kDeviceBox), at(D::kTabs)},
            {"exit to tabs when the box is disabled", zone(blank), at(D::kExit), at(D::kTabs)},
            {"proceed to exit", panel(blank, 1, D::kFormat), at(D::kProceed), at(D::kExit)},
            {"security tab to write-protect", zone(blank), at(D::kTabs), at(D::kWriteProtect)},
            {"utilities tab to format", [&f] { f.dialog->selectTab(1); }, at(D::kTabs),
             at(D::kFormat)},
            {"write-protect to login", zone(off), at(D::kWriteProtect), at(D::kLogin)},
            {"write-protect to resize on a blank drive", zone(blank), at(D::kWriteProtect),
             at(D::kResize)},
            {"write-protect to exit with nothing usable", zone(ZoneState::PublicOnly, true),
             at(D::kWriteProtect), at(D::kExit)},
            {"login to change password", zone(off), at(D::kLogin), at(D::kChangePassword)},
            {"change password to resize", zone(secure), at(D::kChangePassword), at(D::kResize)},
            {"change password to the login panel's password", panel(off, 0, D::kLogin),
             at(D::kChangePassword), [&d] { return static_cast<QWidget*>(d.panelPassword()); }},
            {"change password to exit with the format panel open", panel(off, 1, D::kFormat),
             [&f, control] {
                 f.dialog->selectTab(0);
                 return control(D::kChangePassword);
             },
             at(D::kExit)},
            {"change password to exit with no panel", zone(off), at(D::kChangePassword),
             at(D::kExit)},
            {"resize to the resize panel's slider", panel(secure, 0, D::kResize), at(D::kResize),
             at(D::kSizeSlider)},
            {"resize to exit with no panel", zone(secure), at(D::kResize), at(D::kExit)},
            {"format to boot disk", panel(blank, 1, D::kFormat), at(D::kFormat), at(D::kBootDisk)},
            {"boot disk to factory default", zone(blank),
             [&f, control] {
                 f.dialog->selectTab(1);
                 return control(D::kBootDisk);
             },
             at(D::kFactoryDefault)},
            {"factory default to proceed", panel(blank, 1, D::kFactoryDefault),
             at(D::kFactoryDefault), at(D::kProceed)},
            {"factory default to exit with no panel", zone(blank),
             [&f, control] {
                 f.dialog->selectTab(1);
                 return control(D::kFactoryDefault);
             },
             at(D::kExit)},
            {"login password to hint", panel(off, 0, D::kLogin),
             [&d] { return static_cast<QWidget*>(d.panelPassword()); },
             [&d] { return static_cast<QWidget*>(d.hintButton()); }},
            {"login hint to proceed", panel(off, 0, D::kLogin),
             [&d] { return static_cast<QWidget*>(d.hintButton()); }, at(D::kProceed)},
            {"old password to hint", panel(off, 0, D::kChangePassword),
             [&d] { return static_cast<QWidget*>(d.panelPassword()); },
             [&d] { return static_cast<QWidget*>(d.hintButton()); }},
            {"change hint to new password", panel(off, 0, D::kChangePassword),
             [&d] { return static_cast<QWidget*>(d.hintButton()); },
             [&d] { return static_cast<QWidget*>(d.newPasswordField()); }},
            {"new password to confirmation", panel(off, 0, D::kChangePassword),
             [&d] { return static_cast<QWidget*>(d.newPasswordField()); },
             [&d] { return static_cast<QWidget*>(d.confirmationField()); }},
            {"confirmation to new hint", panel(off, 0, D::kChangePassword),
             [&d] { return static_cast<QWidget*>(d.confirmationField()); },
             [&d] { return static_cast<QWidget*>(d.newHintField()); }},
            {"new hint to proceed", panel(off, 0, D::kChangePassword),
             [&d] { return static_cast<QWidget*>(d.newHintField()); }, at(D::kProceed)},
            {"slider to password", panel(secure, 0, D::kResize),
             [&d] {
                 d.sizeSlider()->setValue(d.sizeSlider()->minimum());
                 return static_cast<QWidget*>(d.sizeSlider());
             },
             at(D::kResizePassword)},
            {"slider at its maximum to proceed", panel(secure, 0, D::kResize),
             [&d] {
                 d.sizeSlider()->setValue(d.sizeSlider()->maximum());
                 return static_cast<QWidget*>(d.sizeSlider());
             },
             at(D::kProceed)},
            {"resize password to confirmation", panel(secure, 0, D::kResize),
             [&d] {
                 d.sizeSlider()->setValue(d.sizeSlider()->minimum());
                 return d.control(D::kResizePassword);
             },
             at(D::kResizeConfirmation)},
            {"resize confirmation to hint", panel(secure, 0, D::kResize),
             [&d] {
                 d.sizeSlider()->setValue(d.sizeSlider()->minimum());
                 return d.control(D::kResizeConfirmation);
             },
             at(D::kResizeHint)},
            {"resize hint to proceed", panel(secure, 0, D::kResize),
             [&d] {
                 d.sizeSlider()->setValue(d.sizeSlider()->minimum());
                 return d.control(D::kResizeHint);
             },
             at(D::kProceed)},
        };
        // Each row is prepared, focus is put on its from widget, and one Tab is sent. On failure
        // the message names the row and the class of the widget that got the focus, or "nothing".
        for (const Row& row : rows) {
            row.prepare();
            QWidget* from = row.from();
            QVERIFY2(from != nullptr, row.name);
            from->setFocus();
            QTest::keyClick(from, Qt::Key_Tab);
            QWidget* expected = row.to();
            QVERIFY2(expected != nullptr, row.name);
            QVERIFY2(
                QApplication::focusWidget() == expected,
                qPrintable(
                    QString("%1: focus on %2")
                        .arg(row.name, QApplication::focusWidget()
                                           ? QApplication::focusWidget()->metaObject()->className()
                                           : "nothing")));
        }
    }

    void deviceChangeRescansLaterAndClosesThePanelWithoutDrives() {
        DialogFixture f;
        const char letter = f.plug("DEV01");
        f.open();
        f.dialog->selectTab(1);
        // The format panel is opened first, so the rescan can be seen closing it.
        f.click(D::kFormat);
        QCOMPARE(f.dialog->openPanel(), 10);
        f.unplug(letter);
        // The change does not rescan at once; it starts the dialog's timer at 1500 ms.
        f.dialog->deviceChanged();
        QCOMPARE(f.clock.pending(f.dialog.get(), D::kTimer), 1500);
        // At 1499 ms nothing has run, so the count still shows the unplugged drive.
        f.clock.advance(1499);
        QVERIFY(f.clock.waits.empty());
        QCOMPARE(f.text(D::kDeviceCount), QString("1 Device Detected"));
        // The last millisecond fires the rescan. The fixture records one wait of 5000, the timer
        // is no longer pending, and with no drive left the panel closes and its caption returns to
        // "Information".
        f.clock.advance(1);
        QCOMPARE(f.clock.waits, std::vector<int>{5000});
        QVERIFY(!f.dialog->rescanPending());
        QCOMPARE(f.text(D::kDeviceCount), QString("0 Device Detected"));
        QCOMPARE(f.dialog->deviceBoxText(), QString("No Corvane Device Found"));
        QCOMPARE(f.dialog->openPanel(), 0);
        QVERIFY(!f.button(D::kProceed)->isVisibleTo(f.dialog.get()));
        QCOMPARE(f.dialog->panelGroup()->title(), QString("Information"));
        QVERIFY(!f.dialog->information()->blinking());
        QCOMPARE(f.dialog->tray().icon(), 235);
        // Plugged again: the next change finds and selects it.
        const char again = f.plug("DEV02");
        f.dialog->deviceChanged();
        f.clock.advance(1500);
        QCOMPARE(f.text(D::kDeviceCount), QString("1 Device Detected"));
        QCOMPARE(f.drive.driveLetter, again);
        QVERIFY(f.enabled(D::kFormat));
    }

    void ejectTakesTheDriveOutOfTheList() {
        DialogFixture f;
        const char first = f.plug("EJA01");
        const char second = f.plug("EJB02");
        f.open(true);
        // Index 0 in the sorted box is EJA01, the first drive plugged.
        f.dialog->deviceBox()->setCurrentIndex(0);
        f.dialog->SelectTargetDrive();
        QCOMPARE(f.drive.driveLetter, first);
        f.dialog->selectTab(1);
        f.click(D::kFormat);
        // The eject comes from the tray menu while the format panel is open. It closes the panel,
        // drops the drive from the device list and leaves the other drive listed.
        f.dialog->menuCommand(TrayMenu::kEject);
        QCOMPARE(f.takeBoxes(),
                 std::vector<std::string>{"Zentrik - Device Eject: Device Eject Successful"});
        QVERIFY(f.dialog->targetEjected());
        QCOMPARE(f.state.devices.count, 1);
        QCOMPARE(f.state.devices.entries[0].driveLetter, second);
        QCOMPARE(f.dialog->deviceBoxText(), QString("Device Ejected"));
        QCOMPARE(f.dialog->openPanel(), 0);
        QVERIFY(!f.enabled(D::kFormat));
        QCOMPARE(f.text(D::kZoneText), QString());
        QCOMPARE(f.dialog->tray().icon(), 235);
        QCOMPARE(f.dialog->tray().tip(), QString("Zentrik: Device Ejected"));
        QCOMPARE(f.dialog->tray().itemText(TrayMenu::kInformationItem),
                 QString("%1: (Ejected)").arg(first));
        QVERIFY(!f.dialog->tray().itemEnabled(TrayMenu::kEjectItem));
        // The drive really went off line.
        emulator::EmulatedDrive ejected(f.images["EJA01"]);
        std::string error;
        bool offline = false;
        QVERIFY(ejected.modify([&offline](emulator::DriveState& s) { offline = s.mediaOffline; },
                               error));
        QVERIFY(offline);
        // The file manager refuses an ejected target.
        f.dialog->menuCommand(TrayMenu::kExplorer);
        QCOMPARE(f.takeBoxes(), std::vector<std::string>{
                                    "Zentrik - Device Error: Device Eject, Please select Target "
                                    "device before proceed"});
        QVERIFY(f.started.empty());
        // The box refills when it gets the focus; the other drive can be chosen.
        f.dialog->tabs()->setFocus();
        QCOMPARE(f.dialog->deviceBox()->count(), 0);
        f.dialog->deviceBox()->setFocus();
        QCOMPARE(f.dialog->deviceBox()->count(), 1);
        QCOMPARE(f.text(D::kDeviceCount), QString("1 Device Detected"));
        f.dialog->deviceBox()->setCurrentIndex(0);
        f.dialog->SelectTargetDrive();
        QCOMPARE(f.drive.driveLetter, second);
        QVERIFY(!f.dialog->targetEjected());
        QVERIFY(f.enabled(D::kFormat));
    }

    void explorerExitAndRegistryReset() {
        DialogFixture f;
        const char letter = f.plug("EXP01");
        f.open();
        f.dialog->menuCommand(TrayMenu::kExplorer);
        // The start command opens the file manager on the target's root, such as "explorer.exe /e,
        // E:".
        QCOMPARE(f.started,
                 std::vector<std::string>{std::string("explorer.exe /e, ") + letter + ":"});
        f.startWorks = false;
        f.dialog->menuCommand(TrayMenu::kExplorer);
        QCOMPARE(f.takeBoxes(), std::vector<std::string>{
                                    "Zentrik - Explorer cannot be Start: System Out of memory"});
        // A nonzero preference is written first, so the 0 read back can only come from the reset.
        // The default of 9 would show if the key were missing.
        install::WriteUserPreference(7);
        f.click(D::kRegistryReset);
        QCOMPARE(f.takeBoxes(), std::vector<std::string>{"Zentrik - Zorbel reset registry : "
                                                         "Zentrik Registry section Clear to Zero"});
        const std::string profile = install::profileFileName(platform::getModuleFileName());
        QCOMPARE(platform::getPrivateProfileInt("ZenTrik", "User Preferrence", 9, profile), 0u);
        QVERIFY(!f.dialog->control(D::kRegistryReset)->isVisibleTo(f.dialog.get()));
        // Exit quits once, removes the tray icon and stops the file watcher.
        f.dialog->menuCommand(TrayMenu::kExit);
        QCOMPARE(f.quits, 1);
        QVERIFY(!f.dialog->tray().iconShown());
        QVERIFY(!f.dialog->watcher().running());
    }

    // Files written to the target refresh the capacity texts: quickly after the first change,
    // then with one 10-second timer however many changes follow.
    void fileChangesRefreshTheCapacity() {
        DialogFixture f;
        const std::string root = std::string(1, f.plug("WAT01")) + ":\\";
        f.open();
        f.dialog->selectTab(1);
        // After the factory default run, the file watcher is running on the target.
        f.click(D::kFactoryDefault);
        f.click(D::kProceed);
        QVERIFY(f.dialog->watcher().running());
        // "stale" marks the free text, so a refresh shows up as that text being replaced.
        f.setField(D::kFreeText, "stale");
        QVERIFY(platform::createDirectory(root + "PHOTOS"));
        // The watcher reports from outside the fake clock, so real time up to 5000 ms is allowed
        // for the first change to schedule its 100 ms refresh.
        QTRY_COMPARE_WITH_TIMEOUT(f.clock.pending(f.dialog.get(), D::kTimer), 100, 5000);
        QCOMPARE(f.text(D::kFreeText), QString("stale"));
        f.clock.advance(100);
        QVERIFY(f.text(D::kFreeText).startsWith("Free:  "));
        // Once the refresh has run, the timer is gone, which pending reports as -1.
        QCOMPARE(f.clock.pending(f.dialog.get(), D::kTimer), -1);
        f.setField(D::kFreeText, "stale");
        QVERIFY(platform::createDirectory(root + "MUSIC"));
        // After the first refresh, a later change schedules a 10000 ms timer.
        QTRY_COMPARE_WITH_TIMEOUT(f.clock.pending(f.dialog.get(), D::kTimer), 10000, 5000);
        f.clock.advance(5000);
        // VIDEOS is created halfway through, and qWait gives the watcher real time to report it.
        QVERIFY(platform::createDirectory(root + "VIDEOS"));
        QTest::qWait(1000);
        // 5000 + 4999 ms is still short of 10000, so the third change did not restart the timer
        // and the text stays stale until the last millisecond.
        f.clock.advance(4999);
        QCOMPARE(f.text(D::kFreeText), QString("stale"));
        f.clock.advance(1);
        QVERIFY(f.text(D::kFreeText).startsWith("Free:  "));
    }

    // What start-up runs: the dialog on the ASPI transport, shown, until the menu's Exit.
    void startRunsTheDialogUntilExit() {
        DialogFixture f;
        const char letter = f.plug("RUN01");
        QString deviceLine;
        int exits = 0;
        // Queued before the dialog runs, this fires inside its event loop. It finds the visible
        // dialog, records the device line and exits through the menu, which makes the run return.
        QTimer::singleShot(0, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<OperationsDialog*>(window);
                    dialog && dialog->isVisible()) {
                    deviceLine = dialog->deviceBoxText();
                    dialog->menuCommand(TrayMenu::kExit);
                }
            }
        });
        opswindow::OperationsDialogStart start;
        // The install hook's postQuit is counted, so the single Exit shows as exits == 1.
        start.install.postQuit = [&exits] { ++exits; };
        int argc = 1;
        char name[] = "zentrik";
        char* argv[] = {name, nullptr};
        // Runs with argv holding only the program name and expects a return of 0.
        QCOMPARE(opswindow::runOperationsDialog(argc, argv, start), 0);
        QCOMPARE(deviceLine, QString("K3-USB (RUN01) - %1:").arg(letter));
        QCOMPARE(exits, 1);
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file; QTEST_MAIN
// runs each private slot, and each _data slot feeds its test.
QTEST_MAIN(DialogState)
#include "dialogstate.moc"
