/*
 * Builds the world an operations-dialog test runs in: a temporary prefix with the product CD
 * mapped and a program file at the install path, a drive context on the ASPI transport, the dialog
 * variant's operation state, a recording front end and a manual clock. plug creates emulated drive
 * images and installs the drive map, and open then builds the dialog on pointers to those fixture
 * members. The destructor therefore destroys the dialog before it closes the drive and resets the
 * ASPI service and volume resolver. The helpers read controls by id, click buttons, and chain
 * several clicks into whole operations such as making two zones or logging in.
 */
#pragma once
// An operations dialog on emulated drives reached through the ASPI service, in a fresh prefix
// with the product CD in, a clock the test advances, and the dialog's messages recorded.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/discovery.h"
#include "emulator/emulateddrive.h"
#include "operations/operationstate.h"
#include "opswindow/blinkingedit.h"
#include "opswindow/changewatcher.h"
#include "opswindow/dialogclock.h"
#include "opswindow/operationsdialog.h"
#include "opswindow/traymenu.h"
#include "platform/aspiservice.h"
#include "platform/drivemap.h"
#include "skin/trayhost.h"
#include "support/productcd.h"
#include "support/scriptedfrontend.h"
#include "support/tempprefix.h"

namespace testsupport {

// A notification area that takes every icon, as a desktop with a system tray does.
class StandInTray : public skin::TrayHost {
public:
    // Reports a tray and accepts every icon record, so the dialog's tray calls never fail.
    bool available() const override { return true; }
    bool add(const skin::TrayIconRecord&) override { return true; }
    bool modify(const skin::TrayIconRecord&) override { return true; }
    bool remove(const skin::TrayIconRecord&) override { return true; }
};

// Timers that fire only when the test moves the time on; waits are noted, not waited.
class ManualClock : public opswindow::DialogClock {
public:
    // Starting an owner/id pair again replaces its timer. The period is kept for pending().
    void start(const void* owner, int id, int ms, std::function<void()> fire) override {
        timers_[{owner, id}] = {now_ + ms, ms, std::move(fire)};
    }
    void kill(const void* owner, int id) override { timers_.erase({owner, id}); }
    // Returns the period of a running timer, or -1 when none runs for that pair.
    int pending(const void* owner, int id) const override {
        auto it = timers_.find({owner, id});
        return it == timers_.end() ? -1 : it->second.period;
    }
    void killAll(const void* owner) override {
        std::erase_if(timers_, [owner](const auto& entry) { return entry.first.first == owner; });
    }
    // Records the requested time only, so tests can check it without sleeping.
    void wait(int ms) override { waits.push_back(ms); }

    // Moves the time on by `ms`, firing every timer that falls due, in order.
    void advance(long ms) {
        // Each round fires the earliest timer due by `until`. When two are equally due, the strict
        // comparison keeps the first in map order.
        const long until = now_ + ms;
        for (;;) {
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                if (it->second.due <= until &&
                    (next == timers_.end() || it->second.due < next->second.due)) {
                    next = it;
                }
            }
            if (next == timers_.end()) {
                break;
            }
            // The clock is set to the firing time before the callback, so a timer the callback
            // restarts counts from then and may fire again within this advance.
            now_ = next->second.due;
            // The callback is moved out before the entry is erased, so it outlives its map entry
            // and may start or kill timers safely.
            auto fire = std::move(next->second.fire);
            timers_.erase(next);
            fire();
        }
        // Time ends at `until` even when the last timer fired earlier.
        now_ = until;
    }

    std::vector<int> waits;

private:
    struct Timer {
        long due;
        int period;
        std::function<void()> fire;
    };
    // Keyed by owner and id, so one owner's timers can be killed together.
    std::map<std::pair<const void*, int>, Timer> timers_;
    long now_ = 0;
};

class DialogFixture {
public:
    using Dialog = opswindow::OperationsDialog;

    // Errors from building and mapping the CD go into `error` and are not checked. The program
    // file matches setup.install.programPath below.
    DialogFixture() {
        std::string error;
        cd_.build(prefix.root() + "/cd", "", "", error);
        cd_.map(0, error);
        TempPrefix::writeFile(prefix.driveC() + "/App/Zentrik.exe", "MZ program");
        drive.transportKind = device::kTransportAspi;
    }
    ~DialogFixture() {
        // The dialog goes first, since it holds pointers to drive, state, messages and clock.
        dialog.reset();
        device::CloseDevice(drive);
        platform::aspi::resetService();
        platform::setVolumeResolver({});
    }

    // Plugs a fresh emulated drive of `megabytes`; returns its letter.
    char plug(const std::string& id, std::uint64_t megabytes = 96) {
        const std::string image = prefix.root() + "/" + id + ".img";
        emulator::CreateOptions options;
        options.sectors = megabytes * 2048;
        options.driveId = id;
        std::string error;
        if (!emulator::EmulatedDrive::create(image, options, error)) {
            return 0;
        }
        images[id] = image;
        const char letter = platform::DriveMap::plugEmulated(image, 0, error);
        platform::installDriveMap();
        return letter;
    }
    void unplug(char letter) {
        std::string error;
        platform::DriveMap::unplug(letter, error);
        // Reattaching the drive map lets the ASPI service see the removal.
        platform::attachDriveMapToAspi();
    }

    Dialog& open(bool show = false) {
        opswindow::DialogSetup setup;
        setup.drive = &drive;
        setup.state = &state;
        setup.messages = &messages;
        setup.clock = &clock;
        // The dialog does not follow drive-map changes on its own, so tests drive them through
        // plug and unplug.
        setup.followDriveMap = false;
        setup.install.programPath = "C:\\App\\Zentrik.exe";
        long tick = 0;
        // Each call returns 10 more than the last, so the installer sees time move on: 10, 20,
        // 30...
        setup.install.clock = [tick]() mutable { return tick += 10; };
        setup.install.postQuit = [this] { ++quits; };
        // Records every command, and the result is startWorks, so a test can make the program
        // start fail.
        setup.startProgram = [this](const std::string& command) {
            started.push_back(command);
            return startWorks;
        };
        setup.trayHost = std::make_unique<StandInTray>();
        dialog = std::make_unique<Dialog>(std::move(setup));
        if (show) {
            dialog->show();
            dialog->activateWindow();
            QApplication::setActiveWindow(dialog.get());
            // When the window does not become active, focus is set on it directly.
            if (!QTest::qWaitForWindowActive(dialog.get())) {
                dialog->setFocus();
            }
        }
        return *dialog;
    }

    QPushButton* button(int id) const { return dialog->button(id); }
    // Reads a line edit, label or button. Any other control gives an empty string.
    QString text(int id) const {
        QWidget* control = dialog->control(id);
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            return edit->text();
        if (auto* label = qobject_cast<QLabel*>(control))
            return label->text();
        if (auto* push = qobject_cast<QPushButton*>(control))
            return push->text();
        return {};
    }
    QString information() const { return dialog->information()->text(); }
    bool enabled(int id) const { return dialog->control(id)->isEnabled(); }

    // The texts of the system message boxes shown since the last call.
    std::vector<std::string> takeBoxes() {
        std::vector<std::string> texts;
        for (const auto& box : messages.boxes()) {
            texts.push_back(box.caption + ": " + box.text);
        }
        messages.clear();
        return texts;
    }

    void click(int id) { button(id)->click(); }

    // Factory default, then a resize with the slider one step above its minimum and password
    // `password`: a drive with a public zone and a secure zone, the public one shown.
    void makeTwoZones(const std::string& password) {
        // Tab 1 holds factory default and tab 0 resize. One step above the minimum leaves a secure
        // zone, so the password fields are enabled.
        dialog->selectTab(1);
        click(Dialog::kFactoryDefault);
        click(Dialog::kProceed);
        dialog->selectTab(0);
        click(Dialog::kResize);
        QSlider* slider = dialog->sizeSlider();
        slider->setValue(slider->minimum() + 1);
        setField(Dialog::kResizePassword, password);
        setField(Dialog::kResizeConfirmation, password);
        setField(Dialog::kResizeHint, "hint of " + password);
        click(Dialog::kProceed);
    }
    void setField(int id, const std::string& text) {
        // The id must name a line edit, since the cast is not checked.
        static_cast<QLineEdit*>(dialog->control(id))->setText(QString::fromStdString(text));
    }
    void login(const std::string& password) {
        click(Dialog::kLogin);
        dialog->panelPassword()->setText(QString::fromStdString(password));
        click(Dialog::kProceed);
    }

    TempPrefix prefix;
    ProductCd cd_;
    std::map<std::string, std::string> images;
    device::DriveContext drive;
    operations::OperationState state{operations::Variant::OperationsDialog};
    ScriptedFrontEnd messages;
    ManualClock clock;
    std::vector<std::string> started;
    // What startProgram reports back to the dialog.
    bool startWorks = true;
    // Counts the dialog's postQuit calls.
    int quits = 0;
    std::unique_ptr<Dialog> dialog;
};

} // namespace testsupport
