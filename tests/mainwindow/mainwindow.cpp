// The compact main window driven for real against emulated drives that are plugged and
// unplugged through the drive map, as zentrikctl does from another process: what it shows for
// one, several and no drives, the drive choice, the device-change and file-change timing (with
// timer 1 fired by the test and a test clock), the actions run end to end through the operation
// layer with the forms filled by the test, eject, and the notification icon and menu.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <memory>

#include "device/discovery.h"
#include "emulator/emulateddrive.h"
#include "operations/operationrequests.h"
#include "operations/operationrunner.h"
#include "platform/drivemap.h"
#include "platform/fileapi.h"
#include "platform/instance.h"
#include "shell/instanceguard.h"
#include "shell/instancelistener.h"
#include "shell/mainwindow.h"
#include "shell/sizetext.h"
#include "skin/aboutdialog.h"
#include "skin/cfxbutton.h"
#include "skin/trayhost.h"
#include "support/drivelayout.h"
#include "support/scriptedfrontend.h"
#include "support/tempprefix.h"

using shell::MainWindow;
using namespace shell::control;
namespace trayitem = shell::trayitem;

namespace {

const std::string kPassword = "secret12";

// A fresh prefix and the drives plugged into it.
class Drives {
public:
    char plug(const std::string& id) {
        std::string error;
        const char letter =
            testsupport::plugNewDrive(prefix_.root() + "/" + id + ".img", id, 96, error);
        if (letter == 0) {
            qFatal("plug: %s", error.c_str());
        }
        return letter;
    }
    void unplug(char letter) {
        std::string error;
        QVERIFY2(platform::DriveMap::unplug(letter, error), error.c_str());
    }

    // Lays the drive out as a user would with the sizing form: one public zone, or a public
    // and a secure zone with the password.
    static void layOut(char letter, std::uint32_t secureMb) {
        QCOMPARE(testsupport::layOutDrive(letter, secureMb, kPassword), 0);
    }

    // Writes a file on the drive, as another program would.
    static void writeFile(char letter, const std::string& name, std::size_t size) {
        auto file = platform::openFile(std::string(1, letter) + ":\\" + name,
                                       platform::GENERIC_WRITE, platform::CREATE_ALWAYS);
        QVERIFY(file != nullptr);
        const std::string data(size, 'x');
        std::uint32_t written = 0;
        QVERIFY(file->write(data.data(), static_cast<std::uint32_t>(data.size()), &written));
    }

    std::string folder(const std::string& name) const { return prefix_.root() + "/" + name; }

private:
    testsupport::TempPrefix prefix_;
};

// The notification area of the tests: keeps what the window asked of it, and lets the test
// act on the icon as the user would.
class StandInTray : public skin::TrayHost {
public:
    bool available() const override { return true; }
    bool add(const skin::TrayIconRecord& record) override { return take(record, adds); }
    bool modify(const skin::TrayIconRecord& record) override { return take(record, modifies); }
    bool remove(const skin::TrayIconRecord& record) override { return take(record, removes); }
    void mouse(int message) { notify(skin::kTrayIconId, message, QPoint(200, 700)); }

    skin::TrayIconRecord last;
    int adds = 0;
    int modifies = 0;
    int removes = 0;

private:
    bool take(const skin::TrayIconRecord& record, int& counter) {
        last = record;
        ++counter;
        return true;
    }
};

// The window as the program makes it, but with timer 1 fired by the test, a test clock, the
// desktop's handlers and the drive pop-up answered by the test, and no system tray.
class Window {
public:
    void start(bool silent = false) {
        shell::MainWindowOptions options;
        options.silent = silent;
        options.manualTimer = true;
        options.devicePollMs = 20;
        options.trayHost = tray;
        options.settleSeconds = 0;
        options.desktop.open = [this](const std::string& what) {
            opened.push_back(what);
            return true;
        };
        options.desktop.clock = [this] { return seconds.load(); };
        options.driveMenu = [this](const std::vector<shell::MainWindowView::DriveItem>& items) {
            menus.push_back(items);
            return choice;
        };
        options.versionNotice = [] { return true; };
        // The waits of the install procedures pass at once.
        options.installContext.clock = [this] { return seconds += 5; };
        window = std::make_unique<MainWindow>(options, &dialogs);
        if (!silent) {
            window->show();
        }
    }
    shell::MainWindowCore& core() { return window->core(); }
    QString text(int id) const { return window->text(id); }
    // The texts of the pop-up messages shown since the last call.
    std::vector<std::string> takeMessages() {
        std::vector<std::string> texts = dialogs.texts();
        dialogs.clear();
        return texts;
    }
    void click(int id) { window->button(id)->click(); }
    // The category whose button shows it chosen (0: none, -1: more than one).
    int shownCategory() const {
        int shown = 0;
        for (int category = 1; category <= 3; ++category) {
            if (window->button(kCategory1 + category - 1)->isChecked()) {
                shown = shown == 0 ? category : -1;
            }
        }
        return shown;
    }
    void action(int category, int action) {
        click(kCategory1 + category - 1);
        window->actionButton(action - 1)->click();
    }

    // The pop-ups, with a hook that runs while the login form is open.
    struct Dialogs : testsupport::ScriptedFrontEnd {
        std::function<void()> duringLogin;
        bool askLogin(frontend::LoginForm& form,
                      const frontend::FormCheck<frontend::LoginForm>& accept) override {
            if (duringLogin) {
                duringLogin();
            }
            return ScriptedFrontEnd::askLogin(form, accept);
        }
    };
    Dialogs dialogs;
    std::shared_ptr<StandInTray> tray = std::make_shared<StandInTray>();
    std::atomic<long> seconds{1000};
    std::vector<std::string> opened;
    std::vector<std::vector<shell::MainWindowView::DriveItem>> menus;
    int choice = 0;
    std::unique_ptr<MainWindow> window;
};

// Counts the mouse presses that reach one widget itself (not its children).
class PressCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            ++presses;
        }
        return false;
    }
    int presses = 0;
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void sizeTexts_data();
    void sizeTexts();
    void oneDriveAtStartIsTheTarget();
    void noDriveShowsTheEmptyState();
    void twoDrivesWaitForAChoice();
    void unplugRescansAfterTheDelay();
    void plugDuringAnActionRescansAfterIt();
    void fileChangesRefreshQuicklyThenSlowly();
    void loginWriteProtectLogoffFromTheButtons();
    void resizeAndFormatFromTheButtons();
    void ejectTheSecondOfThree();
    void ejectWhileInUseKeepsTheDrive();
    void ejectTheOnlyDrive();
    void trayRightClickAndDoubleClick();
    void trayFollowsTheDrive();
    void doubleClickDuringRescanWaitsForIt();
    void driveInformationFromTheMenu();
    void escapeNeverCloses();
    void helpOpensGuideAndPages();
    void driveRequestsRunOnAWorker();
    void fileManagerOfAnUnmountedDrive();
    void clicksFollowTheButtonsShape_data();
    void clicksFollowTheButtonsShape();
    void buttonsWorkFromTheKeyboard();
    void titleAreaMenu();
    void aboutFromBothMenus();
    void anotherStartBringsTheWindowBack();
};

void MainWindowTest::sizeTexts_data() {
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << quint64(512) << "512 B";
    QTest::newRow("below a kilobyte") << quint64(1023) << "1023 B";
    QTest::newRow("a kilobyte") << quint64(1024) << "1 KB";
    QTest::newRow("kilobytes round up") << quint64(1025) << "2 KB";
    QTest::newRow("a megabyte") << quint64(1048576) << "1 MB";
    QTest::newRow("megabytes round up") << quint64(1048577) << "2 MB";
    QTest::newRow("large disk") << quint64(2199023255552ull) << "2097152 MB";
}

void MainWindowTest::sizeTexts() {
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(shell::SizeText(bytes)), text);
}

void MainWindowTest::oneDriveAtStartIsTheTarget() {
    Drives drives;
    const char letter = drives.plug("ONE01");
    Drives::layOut(letter, 0);
    Window w;
    w.start();
    const QString root = QString("DRIVE:  %1:\\").arg(letter);
    QCOMPARE(w.text(kDriveLine), root);
    QVERIFY(w.text(kUsedText).endsWith(" USED"));
    QVERIFY(w.text(kFreeText).endsWith(" MB FREE"));
    QCOMPARE(w.core().drive().selected, 1);
    QCOMPARE(w.core().drive().driveLetter, letter);
    QVERIFY(w.core().watcher().running());
    QCOMPARE(w.window->pictureNumber(kDevicePicture), 337);
    QCOMPARE(w.window->pictureNumber(kZonePicture), 0); // one zone: no lock picture
    QCOMPARE(w.window->pictureNumber(kWriteProtectPicture), 339);
    QCOMPARE(w.window->trayIconNumber(), 150);
    QVERIFY(QString::fromStdString(w.window->trayTip())
                .startsWith(QString("Corvane Zentrik(%1:) (").arg(letter)));
    for (int id : {kCategory1, kCategory2, kCategory3, kEject, kChooseDrive, kSmart}) {
        QVERIFY2(w.window->button(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    QVERIFY(w.window->trayItem(trayitem::kEject)->isEnabled());
    QVERIFY(!w.window->trayItem(trayitem::kLogoff)->isEnabled()); // no secure zone
    QVERIFY(w.window->trayItem(trayitem::kInformation)
                ->text()
                .startsWith(QString("%1: (").arg(letter)));
    QVERIFY(!w.window->trayItem(trayitem::kInformation)->isEnabled());
    QVERIFY(w.takeMessages().empty());

    // Category 2 on a one-zone drive: log in and change password cannot be chosen.
    QCOMPARE(w.shownCategory(), 0);
    w.click(kCategory2);
    QCOMPARE(w.shownCategory(), 2);
    QVERIFY(w.window->actionButton(0)->isVisible());
    QVERIFY(!w.window->actionButton(0)->isEnabled());
    QVERIFY(!w.window->actionButton(1)->isEnabled());
    QVERIFY(w.window->actionButton(2)->isEnabled());
    QCOMPARE(w.window->actionBitmap(2), 449);
    QVERIFY(!w.window->actionButton(3)->isVisible());
}

void MainWindowTest::noDriveShowsTheEmptyState() {
    Drives drives;
    Window w;
    w.start();
    QCOMPARE(w.text(kDriveLine), QString("  No Device"));
    QCOMPARE(w.text(kUsedText), QString("  NA MB"));
    QCOMPARE(w.text(kFreeText), QString("  NA MB"));
    QCOMPARE(w.window->pictureNumber(kDevicePicture), 338);
    QCOMPARE(w.window->trayIconNumber(), 235);
    QCOMPARE(w.window->trayTip(), std::string("Corvane Zentrik: No Corvane Device Found"));
    QCOMPARE(w.window->trayItem(trayitem::kInformation)->text(),
             QString("No Velmo Hard Drive found."));
    for (int position :
         {trayitem::kWriteProtect, trayitem::kLogoff, trayitem::kEject, trayitem::kExplorer}) {
        QVERIFY(!w.window->trayItem(position)->isEnabled());
    }
    for (int id : {kCategory1, kCategory2, kEject, kChooseDrive}) {
        QVERIFY(!w.window->button(id)->isEnabled());
    }
    QVERIFY(w.window->button(kCategory3)->isEnabled());
    // The file-manager button and the menu's drive commands say why nothing happens.
    w.click(kFileManager);
    QCOMPARE(w.takeMessages(), std::vector<std::string>{"No Velmo Hard Drive found."});
    w.core().menuCommand(shell::traycommand::kWriteProtect);
    QCOMPARE(w.takeMessages(), std::vector<std::string>{"No Velmo Hard Drive found."});
    // Not installed here: the menu offers "Install" and greys "Run On Startup".
    w.core().trayMessage(1, shell::TrayMouse::RightButtonDown);
    QCOMPARE(w.window->trayItem(trayitem::kInstall)->text(), QString("Install"));
    QVERIFY(!w.window->trayItem(trayitem::kRunOnStartup)->isEnabled());
}

void MainWindowTest::twoDrivesWaitForAChoice() {
    Drives drives;
    const char first = drives.plug("TWO01");
    const char second = drives.plug("TWO02");
    Drives::layOut(first, 0);
    Drives::layOut(second, 32);
    Window w;
    w.start();
    QCOMPARE(w.text(kDriveLine), QString("2 Devices Found"));
    QCOMPARE(w.core().drive().selected, 0);
    QVERIFY(!w.core().watcher().running());
    QCOMPARE(w.window->trayIconNumber(), 235);
    QCOMPARE(w.window->trayTip(), std::string("Corvane Zentrik: Please select a target device"));
    QCOMPARE(w.window->trayItem(trayitem::kInformation)->text(), QString("2 Devices Found"));
    QVERIFY(w.window->button(kChooseDrive)->isEnabled());
    QVERIFY(!w.window->button(kCategory2)->isEnabled());

    // The write-protect command of the menu wants a target first.
    w.core().menuCommand(shell::traycommand::kWriteProtect);
    QCOMPARE(w.takeMessages(),
             std::vector<std::string>{
                 "Please select which Velmo Drive you need to access before you proceed."});

    // The pop-up lists both, none checked; choosing the second makes it the target.
    w.choice = 2;
    w.click(kChooseDrive);
    QCOMPARE(w.menus.size(), std::size_t(1));
    QCOMPARE(w.menus[0].size(), std::size_t(2));
    QCOMPARE(w.menus[0][0].text, "K3-USB (TWO01) - " + std::string(1, first) + ":");
    QVERIFY(!w.menus[0][0].checked && !w.menus[0][1].checked);
    QCOMPARE(w.core().drive().driveLetter, second);
    QCOMPARE(w.text(kDriveLine), QString("DRIVE:  %1:\\").arg(second));
    QCOMPARE(w.window->pictureNumber(kZonePicture), 341); // secure zone, logged off
    QCOMPARE(w.window->trayIconNumber(), 150);
    QVERIFY(w.core().watcher().running());
    QVERIFY(w.window->button(kChooseDrive)->isEnabled()); // two drives: still a choice

    // Choosing it again changes nothing; the pop-up shows it checked.
    w.click(kChooseDrive);
    QVERIFY(w.menus[1][1].checked && !w.menus[1][1].greyed);
    QCOMPARE(w.core().drive().driveLetter, second);
    QVERIFY(w.core().watcher().running());
    QVERIFY(w.takeMessages().empty());
}

void MainWindowTest::unplugRescansAfterTheDelay() {
    Drives drives;
    const char letter = drives.plug("UNP01");
    Drives::layOut(letter, 0);
    Window w;
    w.start();
    QCOMPARE(w.core().drive().selected, 1);
    drives.unplug(letter);
    // The drive map's change reaches the window as a device change: timer 1 at 1.5 s.
    QTRY_VERIFY_WITH_TIMEOUT(w.core().devicePending(), 5000);
    QCOMPARE(w.window->timerPeriod(), 1500);
    QCOMPARE(w.text(kDriveLine), QString("DRIVE:  %1:\\").arg(letter)); // not yet
    w.window->fireTimer();
    QVERIFY(!w.core().devicePending());
    QCOMPARE(w.text(kDriveLine), QString("  No Device"));
    QCOMPARE(w.window->trayIconNumber(), 235);
    QCOMPARE(w.core().drive().selected, 0);
    QVERIFY(!w.core().watcher().running());
    QCOMPARE(w.window->trayItem(trayitem::kInformation)->text(),
             QString("No Velmo Hard Drive found."));

    // Plugged in again: found, selected and watched after the next rescan.
    const char again = drives.plug("UNP02");
    Drives::layOut(again, 0);
    QTRY_VERIFY_WITH_TIMEOUT(w.core().devicePending(), 5000);
    w.window->fireTimer();
    QCOMPARE(w.core().drive().driveLetter, again);
    QVERIFY(w.core().watcher().running());
}

void MainWindowTest::plugDuringAnActionRescansAfterIt() {
    Drives drives;
    const char letter = drives.plug("ACT01");
    Drives::layOut(letter, 32);
    Window w;
    w.start();
    // A drive is plugged in while the login form is open: its device change arrives during
    // the action (the form's own event loop delivers it), so no timer is set then.
    char plugged = 0;
    int timerDuringAction = -1;
    w.dialogs.duringLogin = [&] {
        plugged = drives.plug("ACT02");
        QDeadlineTimer deadline(5000);
        while (!w.core().devicePending() && !deadline.hasExpired()) {
            QTest::qWait(10);
        }
        timerDuringAction = w.window->timerPeriod();
    };
    w.dialogs.logins.push_back({kPassword, ""});
    w.action(2, 1);
    QVERIFY(plugged != 0);
    QVERIFY(w.core().devicePending());
    QCOMPARE(timerDuringAction, 0);
    QVERIFY(w.core().state().loggedIn); // the action itself ran
    // 500 ms after the action the rescan runs; it finds both drives.
    QCOMPARE(w.window->timerPeriod(), 500);
    w.window->fireTimer();
    QCOMPARE(w.core().state().devices.count, 2);
    QCOMPARE(w.text(kDriveLine), QString("2 Devices Found"));
}

void MainWindowTest::fileChangesRefreshQuicklyThenSlowly() {
    Drives drives;
    const char letter = drives.plug("FIL01");
    Drives::layOut(letter, 0);
    Window w;
    w.start();
    shell::ChangeWatcher& watcher = w.core().watcher();
    QVERIFY(watcher.running());
    // The drive's volume is checked a few times a second: give the watcher its first look, and
    // after each write the time to see all of it.
    auto settle = [] { QTest::qWait(700); };
    settle();
    const QString freeBefore = w.text(kFreeText);

    // The first change after the start: answered after 0.1 s.
    Drives::writeFile(letter, "FIRST.BIN", 3 * 1024 * 1024);
    QTRY_COMPARE_WITH_TIMEOUT(w.window->timerPeriod(), 100, 5000);
    settle();
    w.window->fireTimer();
    QVERIFY(w.text(kFreeText) != freeBefore);
    QCOMPARE(w.window->timerPeriod(), 10000); // the burst goes on slowly
    QCOMPARE(watcher.slowTimerSet.load(), 1);
    QCOMPARE(watcher.refreshRequested.load(), 0);

    // More changes during the burst: no quick timer, the 10 s one is already pending.
    const QString freeMiddle = w.text(kFreeText);
    w.seconds += 2;
    Drives::writeFile(letter, "SECOND.BIN", 3 * 1024 * 1024);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.refreshRequested.load(), 1, 5000);
    settle();
    QCOMPARE(w.window->timerPeriod(), 10000);
    QCOMPARE(w.text(kFreeText), freeMiddle); // not refreshed before the tick
    w.window->fireTimer();                   // the 10 s tick
    QVERIFY(w.text(kFreeText) != freeMiddle);
    QCOMPARE(w.window->timerPeriod(), 0);
    QCOMPARE(watcher.slowTimerSet.load(), 0);

    // A change soon after: the slow timer again.
    w.seconds += 3;
    Drives::writeFile(letter, "THIRD.BIN", 1024 * 1024);
    QTRY_COMPARE_WITH_TIMEOUT(w.window->timerPeriod(), 10000, 5000);
    settle();
    w.window->fireTimer();

    // After 12 quiet seconds a change is answered quickly again.
    w.seconds += 13;
    Drives::writeFile(letter, "FOURTH.BIN", 1024 * 1024);
    QTRY_COMPARE_WITH_TIMEOUT(w.window->timerPeriod(), 100, 5000);
}

void MainWindowTest::loginWriteProtectLogoffFromTheButtons() {
    Drives drives;
    const char letter = drives.plug("SEC01");
    Drives::layOut(letter, 32);
    Window w;
    w.start();
    QCOMPARE(w.window->pictureNumber(kZonePicture), 341);
    QCOMPARE(w.window->trayIconNumber(), 150);

    // Log in with a wrong password first, then the right one.
    w.dialogs.logins.push_back({"wrong-one", ""});
    w.dialogs.logins.push_back({kPassword, ""});
    w.dialogs.queueAnswer(frontend::IDOK);
    w.action(2, 1);
    QVERIFY(w.core().state().loggedIn);
    QCOMPARE(w.window->pictureNumber(kZonePicture), 342);
    QCOMPARE(w.window->trayIconNumber(), 143);
    QVERIFY(w.window->trayItem(trayitem::kLogoff)->isEnabled());
    QCOMPARE(w.core().currentCategory(), 0); // the buttons are put away after an action
    QCOMPARE(w.shownCategory(), 0);
    QVERIFY(!w.window->actionButton(0)->isVisible());
    QVERIFY(w.core().watcher().running());
    w.click(kCategory2);
    QCOMPARE(w.shownCategory(), 2);
    QCOMPARE(w.window->actionBitmap(0), 325); // log off now
    w.takeMessages();

    // Write-protect on: its picture, icon 161 and the menu's check mark.
    w.window->actionButton(2)->click();
    QVERIFY(w.core().state().writeProtected);
    QCOMPARE(w.window->pictureNumber(kWriteProtectPicture), 340);
    QCOMPARE(w.window->trayIconNumber(), 161);
    QVERIFY(w.window->trayItem(trayitem::kWriteProtect)->isChecked());
    w.click(kCategory2);
    QCOMPARE(w.window->actionBitmap(2), 455);

    // And off again from the notification menu.
    w.core().menuCommand(shell::traycommand::kWriteProtect);
    QVERIFY(!w.core().state().writeProtected);
    QCOMPARE(w.window->trayIconNumber(), 143);
    QVERIFY(!w.window->trayItem(trayitem::kWriteProtect)->isChecked());

    // Log off from the button.
    w.click(kCategory3);
    w.action(2, 1);
    QVERIFY(!w.core().state().loggedIn);
    QCOMPARE(w.window->pictureNumber(kZonePicture), 341);
    QCOMPARE(w.window->trayIconNumber(), 150);
    QVERIFY(!w.window->trayItem(trayitem::kLogoff)->isEnabled());
}

void MainWindowTest::resizeAndFormatFromTheButtons() {
    Drives drives;
    const char letter = drives.plug("RSZ01");
    Drives::layOut(letter, 0);
    Window w;
    w.start();
    QVERIFY(!w.core().state().twoZones);

    // Resize into a public and a 24 MB secure zone: the question is answered yes, the sizing
    // form filled.
    w.dialogs.sizes.push_back({24, kPassword, kPassword, "a hint"});
    w.action(1, 2);
    QCOMPARE(w.dialogs.acceptedSizes.size(), std::size_t(1));
    QVERIFY(w.core().state().twoZones);
    QVERIFY(!w.core().state().noLayout);
    QCOMPARE(w.window->pictureNumber(kZonePicture), 341);
    QVERIFY(w.text(kFreeText).endsWith(" MB FREE"));

    // Format the zone shown: the files written before are gone, the free space back.
    Drives::writeFile(letter, "DATA.BIN", 4 * 1024 * 1024);
    w.core().RefreshZoneState();
    w.core().ShowDriveSpace();
    const QString fuller = w.text(kFreeText);
    w.takeMessages();
    w.action(1, 3);
    QVERIFY(w.text(kFreeText) != fuller);
    QVERIFY(platform::openFile(std::string(1, letter) + ":\\DATA.BIN", platform::GENERIC_READ,
                               platform::OPEN_EXISTING) == nullptr);
}

void MainWindowTest::ejectTheSecondOfThree() {
    Drives drives;
    const char a = drives.plug("EJA01");
    const char b = drives.plug("EJB02");
    const char c = drives.plug("EJC03");
    for (char letter : {a, b, c}) {
        Drives::layOut(letter, 0);
    }
    Window w;
    w.start();
    w.choice = 2;
    w.click(kChooseDrive);
    QCOMPARE(w.core().drive().driveLetter, b);
    w.takeMessages();
    w.click(kEject);
    const device::DeviceList& list = w.core().state().devices;
    QCOMPARE(list.count, 2);
    QCOMPARE(list.entries[0].driveLetter, a);
    QCOMPARE(list.entries[1].driveLetter, c);
    QVERIFY(w.core().ejected());
    QCOMPARE(w.text(kDriveLine), QString("  %1: Ejected").arg(b));
    QCOMPARE(w.text(kUsedText), QString("  NA MB"));
    QCOMPARE(w.window->trayIconNumber(), 235);
    QCOMPARE(w.window->trayTip(), std::string(1, b) + ": Device Ejected");
    QCOMPARE(w.window->trayItem(trayitem::kInformation)->text(),
             QString("%1: Device Ejected").arg(b));
    QVERIFY(!w.window->trayItem(trayitem::kEject)->isEnabled());
    QVERIFY(!w.window->button(kCategory1)->isEnabled());
    QVERIFY(w.window->button(kChooseDrive)->isEnabled());
    QVERIFY(!w.core().watcher().running());
    const auto messages = w.dialogs.messages();
    QCOMPARE(messages.size(), std::size_t(1));
    QVERIFY(messages[0].closesItself);
    QCOMPARE(messages[0].text,
             std::string("The Corvane Velmo Drive can now be safely removed from the system."));
    // The drive went off line: it answers not ready now.
    device::DriveContext probe;
    device::DeviceEntry entry;
    QVERIFY(device::ProbeLetter(probe, b, entry) != 0);

    // Drive commands now say the target is ejected; choosing another drive ends that.
    w.takeMessages();
    w.core().menuCommand(shell::traycommand::kWriteProtect);
    QCOMPARE(w.takeMessages(), std::vector<std::string>{"Your Velmo Hard driveis already "
                                                        "Ejected, Please select another Target "
                                                        "device"});
    w.choice = 2;
    w.click(kChooseDrive);
    QCOMPARE(w.core().drive().driveLetter, c);
    QVERIFY(!w.core().ejected());
    QVERIFY(w.core().watcher().running());
}

void MainWindowTest::ejectWhileInUseKeepsTheDrive() {
    Drives drives;
    const char letter = drives.plug("USE01");
    Drives::layOut(letter, 0);
    Window w;
    w.start();
    auto open = platform::openFile(std::string(1, letter) + ":\\OPEN.TXT", platform::GENERIC_WRITE,
                                   platform::CREATE_ALWAYS);
    QVERIFY(open != nullptr);
    w.click(kEject);
    const auto messages = w.dialogs.messages();
    QCOMPARE(messages.size(), std::size_t(1));
    QVERIFY(messages[0].pictureBitmap != 0); // the picture message of a volume in use
    QVERIFY(!w.core().ejected());
    QCOMPARE(w.core().state().devices.count, 1);
    QCOMPARE(w.core().drive().selected, 1);
    QVERIFY(w.core().watcher().running());
    QCOMPARE(w.core().watcher().refreshRequested.load(), 1);
    QCOMPARE(w.text(kDriveLine), QString("DRIVE:  %1:\\").arg(letter));
    open.reset();
}

void MainWindowTest::ejectTheOnlyDrive() {
    Drives drives;
    const char letter = drives.plug("ONLY1");
    Drives::layOut(letter, 0);
    Window w;
    w.start();
    w.core().menuCommand(shell::traycommand::kEject);
    QVERIFY(w.core().ejected());
    QCOMPARE(w.core().state().devices.count, 0);
    for (int id : {kCategory1, kCategory2, kEject, kChooseDrive}) {
        QVERIFY(!w.window->button(id)->isEnabled());
    }
    QCOMPARE(w.text(kDriveLine), QString("  %1: Ejected").arg(letter));
    // The file-manager button does nothing now, without a message.
    w.takeMessages();
    w.click(kFileManager);
    QVERIFY(w.takeMessages().empty());
    QVERIFY(w.opened.empty());
    // The unplug that follows: a rescan finds nothing and shows the empty state.
    drives.unplug(letter);
    QTRY_VERIFY_WITH_TIMEOUT(w.core().devicePending(), 5000);
    w.window->fireTimer();
    QVERIFY(!w.core().ejected());
    QCOMPARE(w.text(kDriveLine), QString("  No Device"));
}

void MainWindowTest::trayRightClickAndDoubleClick() {
    Drives drives;
    const char letter = drives.plug("TRY01");
    Drives::layOut(letter, 0);
    Window w;
    w.start();
    QVERIFY(w.window->trayIconShown());
    QCOMPARE(w.tray->adds, 1);
    QVERIFY(!w.tray->last.icon.isNull());
    QVERIFY(QString::fromUtf8(w.tray->last.tip).startsWith("Corvane Zentrik("));
    QVERIFY(w.core().drive().handleOpen != 0);
    w.tray->mouse(skin::TrayRightDown);
    QVERIFY(w.core().trayMode());
    QVERIFY(w.window->hiddenInTray());
    QVERIFY(!w.core().watcher().running());
    QCOMPARE(w.core().drive().handleOpen, 0);
    QCOMPARE(w.window->trayItem(trayitem::kInstall)->text(), QString("Install"));
    // Nothing chosen: still hidden; a double click brings it back and opens the drive again.
    w.window->trayMenu()->hide();
    QTest::qWait(50);
    QVERIFY(w.window->hiddenInTray());
    w.tray->mouse(skin::TrayLeftDoubleClick);
    QVERIFY(!w.core().trayMode());
    QVERIFY(!w.window->hiddenInTray());
    QVERIFY(w.core().watcher().running());
    QVERIFY(w.core().drive().handleOpen != 0);

    // The close button hides the window and releases the drive, as the right click does.
    w.click(kClose);
    QVERIFY(w.core().trayMode());
    QCOMPARE(w.core().drive().handleOpen, 0);
    QVERIFY(!w.core().watcher().running());
    // Another start of the program brings it back.
    w.window->anotherInstance();
    QVERIFY(!w.window->hiddenInTray());
    QVERIFY(w.core().watcher().running());
}

void MainWindowTest::trayFollowsTheDrive() {
    // What the notification area was last given, across log in, write-protect and eject.
    Drives drives;
    const char letter = drives.plug("TFD01");
    Drives::layOut(letter, 32);
    Window w;
    w.start();
    QCOMPARE(w.window->trayIconNumber(), 150);
    const int before = w.tray->modifies;
    w.dialogs.logins.push_back({kPassword, ""});
    w.action(2, 1);
    QCOMPARE(w.window->trayIconNumber(), 143);
    QVERIFY(w.tray->modifies > before);
    w.action(2, 3);
    QCOMPARE(w.window->trayIconNumber(), 161);
    QVERIFY(w.window->isItemChecked(trayitem::kWriteProtect));
    w.core().menuCommand(shell::traycommand::kEject);
    QCOMPARE(w.window->trayIconNumber(), 235);
    QCOMPARE(QString::fromUtf8(w.tray->last.tip), QString("%1: Device Ejected").arg(letter));
    for (int position : {trayitem::kWriteProtect, trayitem::kLogoff, trayitem::kEject,
                         trayitem::kExplorer, trayitem::kInformation}) {
        QVERIFY(!w.window->trayItem(position)->isEnabled());
    }
    // Exit takes the icon away and ends the window.
    w.core().menuCommand(shell::traycommand::kExit);
    QCOMPARE(w.tray->removes, 1);
    QVERIFY(!w.window->trayIconShown());
}

void MainWindowTest::doubleClickDuringRescanWaitsForIt() {
    Drives drives;
    const char letter = drives.plug("DBL01");
    Drives::layOut(letter, 0);
    Window w;
    w.start(true); // the quiet start: hidden at once
    QVERIFY(w.core().trayMode());
    QVERIFY(w.window->hiddenInTray());
    QCOMPARE(w.core().drive().selected, 1);
    QCOMPARE(w.core().drive().handleOpen, 0);
    QVERIFY(!w.core().watcher().running());

    w.core().deviceChange();
    w.core().trayMessage(1, shell::TrayMouse::DoubleClick);
    QVERIFY(w.core().restorePending());
    QVERIFY(w.window->hiddenInTray()); // nothing restored yet
    w.core().trayMessage(1, shell::TrayMouse::DoubleClick);
    // Actions wait for the rescan too.
    w.core().chooseCategory(3);
    w.window->actionButton(2)->click();
    QVERIFY(w.opened.empty());
    w.window->fireTimer();
    QVERIFY(!w.core().restorePending());
    QVERIFY(!w.window->hiddenInTray());
    QVERIFY(w.core().watcher().running());
    QVERIFY(w.core().drive().handleOpen != 0);

    // With the drive gone by the time of the rescan, the window still comes back.
    w.click(kClose);
    drives.unplug(letter);
    w.core().deviceChange();
    w.core().trayMessage(1, shell::TrayMouse::DoubleClick);
    w.window->fireTimer();
    QVERIFY(!w.core().restorePending());
    QVERIFY(!w.window->hiddenInTray());
    QCOMPARE(w.text(kDriveLine), QString("  No Device"));
}

void MainWindowTest::driveInformationFromTheMenu() {
    // The report reads fixed entries of the attribute table: all zeros give five zero lines.
    const std::uint8_t zeros[512] = {};
    QCOMPARE(operations::driveInformationText(zeros),
             std::string("\r\nError rate (Nominal/Worst) :  0 / 0  \r\n\r\nSeek Error rate "
                         "(Norminal/Worst) :  0 / 0 \r\n\r\nLoad/Unload count (Norminal/Worst) "
                         ":  0 / 0 \r\n\r\nTemperature (Norminal/Lowest/Hightest) :  0 / 0 / 0 "
                         "\r\n\r\nUDMA Error rate (Norminal/Worst) :  0 / 0"));

    Drives drives;
    Window none;
    none.start();
    none.core().menuCommand(shell::traycommand::kInformation);
    none.click(kSmart);
    QVERIFY(none.dialogs.textDialogs.empty()); // no drive: nothing at all
    QVERIFY(!none.window->button(kSmart)->isEnabled());

    const char letter = drives.plug("INF01");
    Drives::layOut(letter, 0);
    Window w;
    w.start();
    QVERIFY(w.window->button(kSmart)->isVisible());
    w.core().menuCommand(shell::traycommand::kInformation);
    QCOMPARE(w.dialogs.textDialogs.size(), std::size_t(1));
    QVERIFY(w.dialogs.textDialogs[0].rfind("\r\nError rate (Nominal/Worst) :  ", 0) == 0);
    w.click(kSmart);
    QCOMPARE(w.dialogs.textDialogs.size(), std::size_t(2));
}

void MainWindowTest::escapeNeverCloses() {
    Drives drives;
    Window w;
    w.start();
    QTest::keyClick(w.window.get(), Qt::Key_Escape);
    QVERIFY(w.window->isVisible());
    QVERIFY(!w.core().trayMode());
    w.window->close(); // the title bar's close: hidden into the notification area
    QVERIFY(w.core().trayMode());
    QVERIFY(w.window->hiddenInTray());
}

void MainWindowTest::helpOpensGuideAndPages() {
    Drives drives;
    Window w;
    w.start();
    // No guide installed, on a drive or on a CD: the insert-CD message, then 478.
    w.action(3, 1);
    QCOMPARE(w.takeMessages(),
             (std::vector<std::string>{"Please insert \r\n'Corvane Velmo Drive CD' into your "
                                       "CD-ROM drive.",
                                       "\n\rUser Manual information is not found !"}));
    QVERIFY(w.opened.empty());

    // The product CD in the drive: its guide opens.
    const std::string cd = drives.folder("cd");
    testsupport::TempPrefix::writeFile(cd + "/Zentrik.exe", "MZ program");
    testsupport::TempPrefix::writeFile(cd + "/UsersGuideHTML/index.html", "<html></html>");
    std::string error;
    QVERIFY(platform::DriveMap::mapCdRom(cd, 0, error) != 0);
    platform::installDriveMap();
    w.action(3, 1);
    QCOMPARE(w.opened.size(), std::size_t(1));
    QVERIFY(QString::fromStdString(w.opened[0]).endsWith("UsersGuideHTML/index.html"));

    // The version notice (confirmed) and the support page.
    w.action(3, 2);
    w.action(3, 3);
    QCOMPARE(w.opened.size(), std::size_t(3));
    QCOMPARE(w.opened[1], std::string(shell::kDownloadPage));
    QCOMPARE(w.opened[2], std::string(shell::kSupportPage));
}

void MainWindowTest::driveRequestsRunOnAWorker() {
    // The window as the program makes it, with its own pop-ups: a request runs on a worker
    // thread, the window's thread keeps going, and the outcome is shown in a pop-up.
    Drives drives;
    const char letter = drives.plug("WRK01");
    Drives::layOut(letter, 0);
    shell::MainWindowOptions options;
    options.manualTimer = true;
    options.devicePollMs = 0;
    options.trayHost = std::make_shared<StandInTray>();
    options.settleSeconds = 0;
    options.desktop.open = [](const std::string&) { return true; };
    MainWindow window(options);
    window.show();
    int ticks = 0;
    int popups = 0;
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        ++ticks;
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++popups;
            dialog->done(1);
        }
    });
    pump.start(5);
    // Write-protect on from the menu: no question, no message.
    window.core().menuCommand(shell::traycommand::kWriteProtect);
    QVERIFY(window.core().state().writeProtected);
    QCOMPARE(window.trayIconNumber(), 159);
    QCOMPARE(window.pictureNumber(kWriteProtectPicture), 340);
    QCOMPARE(popups, 0);
    // Off again, then a format from its button: the question is confirmed in its pop-up.
    window.core().menuCommand(shell::traycommand::kWriteProtect);
    QVERIFY(!window.core().state().writeProtected);
    Drives::writeFile(letter, "GONE.BIN", 1024);
    window.core().chooseCategory(1);
    window.core().runAction(3);
    pump.stop();
    // The question was answered in its pop-up while the run waited: the window's thread ran.
    QVERIFY(ticks > 0);
    QVERIFY(popups > 0);
    QVERIFY(!window.core().actionBusy());
    QVERIFY(platform::openFile(std::string(1, letter) + ":\\GONE.BIN", platform::GENERIC_READ,
                               platform::OPEN_EXISTING) == nullptr);
}

void MainWindowTest::fileManagerOfAnUnmountedDrive() {
    // An emulated drive that is not mounted has no folder on this host: the window says how to
    // get one instead of opening nothing.
    Drives drives;
    const char letter = drives.plug("FMG01");
    Drives::layOut(letter, 0);
    Window w;
    w.start();
    w.click(kFileManager);
    QVERIFY(w.opened.empty());
    const auto texts = w.takeMessages();
    QCOMPARE(texts.size(), std::size_t(1));
    QVERIFY(texts[0].find("zentrikctl emulate mount " + std::string(1, letter) + ":") !=
            std::string::npos);
}

void MainWindowTest::clicksFollowTheButtonsShape_data() {
    QTest::addColumn<int>("id");
    // The buttons a window without a drive lets the user press.
    QTest::newRow("close") << kClose;
    QTest::newRow("category") << kCategory3;
    QTest::newRow("file manager") << kFileManager;
}

void MainWindowTest::clicksFollowTheButtonsShape() {
    // A button is its bitmap's shape: a press on a transparent corner belongs to the window
    // beneath (which drags), a press on the body is the button's. The clicks go through the
    // window as the desktop delivers them, so the widget found under the pointer decides.
    QFETCH(int, id);
    Drives drives;
    Window w;
    w.start();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    skin::CFxButton* button = w.window->button(id);
    QVERIFY(button->isEnabled());
    const QImage art = button->stateBitmap(skin::CFxButton::Normal).toImage();
    QCOMPARE(art.deviceIndependentSize().toSize(), button->size());
    QCOMPARE(qAlpha(art.pixel(0, 0)), 0);
    QVERIFY(qAlpha(art.pixel(art.rect().center())) > 0);

    PressCounter beneath;
    w.window->installEventFilter(&beneath);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QWindow* surface = w.window->windowHandle();
    QTest::mouseClick(surface, Qt::LeftButton, {}, button->mapTo(w.window.get(), QPoint(0, 0)));
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(beneath.presses, 1);
    QTest::mouseClick(surface, Qt::LeftButton, {},
                      button->mapTo(w.window.get(), button->rect().center()));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(beneath.presses, 1);
}

void MainWindowTest::titleAreaMenu() {
    // The frameless window's system menu: a right click on the title area (also on the close
    // button there), the menu key and Alt+Space open it; a right click elsewhere does not.
    Drives drives;
    Window w;
    w.start();
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QMenu* menu = w.window->systemMenu();
    QVERIFY(menu != nullptr);
    QStringList texts;
    for (QAction* item : menu->actions()) {
        texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    QCOMPARE(texts, (QStringList{"Mi&nimize", "&Close", "-", "&About Zentrik..."}));

    auto rightClick = [](QWidget* target, QPoint pos) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
        QApplication::sendEvent(target, &event);
    };
    struct Way {
        const char* name;
        std::function<void()> open;
        bool opens;
    };
    QWidget* window = w.window.get();
    QWidget* close = w.window->button(kClose);
    const Way ways[] = {
        {"right click on the title", [&] { rightClick(window, QPoint(120, 20)); }, true},
        {"right click on the close button", [&] { rightClick(close, QPoint(5, 5)); }, true},
        {"right click below the title", [&] { rightClick(window, QPoint(120, 60)); }, false},
        {"right click on a category",
         [&] {
             rightClick(w.window->button(kCategory3), {5, 5});
         },
         false},
        {"menu key",
         [&] {
             QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                     window->mapToGlobal(QPoint(0, 0)));
             QApplication::sendEvent(window, &event);
         },
         true},
        {"Alt+Space", [&] { QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier); }, true},
    };
    for (const Way& way : ways) {
        way.open();
        QVERIFY2(menu->isVisible() == way.opens, way.name);
        menu->hide();
        QTRY_VERIFY(!menu->isVisible());
    }

    // Minimise hides into the notification area as the close button does.
    menu->actions().at(0)->trigger();
    QVERIFY(w.core().trayMode());
    QVERIFY(w.window->hiddenInTray());
}

void MainWindowTest::aboutFromBothMenus() {
    // "About" of the title area's menu and of the notification menu open the about box (100).
    Drives drives;
    Window w;
    w.start();
    QStringList shown;
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown << (dynamic_cast<skin::AboutDialog*>(dialog) ? "about" : "other");
            dialog->done(1);
        }
    });
    pump.start(5);
    QAction* titleAbout = w.window->systemMenu()->actions().last();
    QCOMPARE(titleAbout->text(), QString("&About Zentrik..."));
    titleAbout->trigger();
    QCOMPARE(shown, QStringList{"about"});
    w.window->trayItem(trayitem::kAbout)->trigger();
    QCOMPARE(shown, (QStringList{"about", "about"}));
    pump.stop();
    QVERIFY(w.window->isVisible()); // the about box leaves the window where it was
    QVERIFY(!w.core().trayMode());
}

void MainWindowTest::anotherStartBringsTheWindowBack() {
    // A second start of the program finds the first instance's thread in the shared block and
    // posts the instance message to it: the window hidden in the notification area comes back
    // in front, its drive opened and watched again. (One prefix for both cases: a thread's
    // queue is named after the prefix it was made under.)
    Drives drives;
    const char letter = drives.plug("INS01");
    Drives::layOut(letter, 0);
    const std::string name =
        "{zentrik-test-" + std::to_string(QCoreApplication::applicationPid()) + "}";
    for (const bool quietStart : {false, true}) {
        const char* how = quietStart ? "quiet start" : "hidden by the close button";
        std::uint32_t message = 0;
        shell::InstanceGuard first;
        QVERIFY2(first.open(name, "zentrik", message), how);
        QVERIFY(first.isFirst());
        // As the program runs its window: what this start posted to itself is dropped first.
        shell::InstanceListener::dropQueued();
        Window w;
        w.start(quietStart);
        shell::InstanceListener instances(*w.window, message);
        QVERIFY(instances.listening());
        if (!quietStart) {
            w.click(kClose);
        }
        QVERIFY2(w.window->hiddenInTray(), how);
        QVERIFY(!w.window->isVisible());
        QCOMPARE(w.core().drive().handleOpen, 0);

        // Another message to this thread is not the instance message: nothing happens.
        QVERIFY(platform::postThreadMessage(platform::currentThreadId(), message + 1, 0, 0));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY2(w.window->hiddenInTray(), how);
        QVERIFY(!w.window->isVisible());

        {
            shell::InstanceGuard second;
            std::uint32_t secondMessage = 0;
            QVERIFY(second.open(name, "zentrik", secondMessage));
            QVERIFY(!second.isFirst());
            QCOMPARE(secondMessage, message);
        }
        QTRY_VERIFY2(w.window->isVisible(), how);
        QVERIFY(!w.window->hiddenInTray());
        QVERIFY(!w.core().trayMode());
        QVERIFY(!(w.window->windowState() & Qt::WindowMinimized));
        QTRY_VERIFY2(w.window->isActiveWindow(), how);
        QVERIFY(w.core().watcher().running());
        QVERIFY(w.core().drive().handleOpen != 0);
    }
}

// Without a mouse: Tab reaches the buttons and Space presses them; a click with the mouse leaves
// the keyboard focus where it was.
void MainWindowTest::buttonsWorkFromTheKeyboard() {
    Drives drives;
    const char letter = drives.plug("KEY01");
    Drives::layOut(letter, 0);
    Window w;
    w.start();
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QWidget* security = w.window->button(kCategory2);
    for (int tabs = 0; tabs < 30 && QApplication::focusWidget() != security; ++tabs) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from != nullptr ? from : w.window.get(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), security);
    QTest::keyClick(security, Qt::Key_Space);
    QCOMPARE(w.shownCategory(), 2);
    QVERIFY(w.window->actionButton(2)->isVisible());
    QWidget* drive = w.window->button(kCategory1);
    QTest::mouseClick(drive, Qt::LeftButton, {}, drive->rect().center());
    QCOMPARE(w.shownCategory(), 1);
    QCOMPARE(QApplication::focusWidget(), security);
}

QTEST_MAIN(MainWindowTest)
#include "mainwindow.moc"
