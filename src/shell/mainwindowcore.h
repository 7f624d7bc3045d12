#pragma once
// The behaviour of the compact main window (dialog 118): the device list with its one,
// several and no-drive outcomes, the target's space, zone and write-protect state, the three
// categories of actions, the notification icon and menu, the change watcher and device-change
// timer, eject, file manager, help, drive information and exit. It drives a MainWindowView and
// runs every drive operation through the operation layer, being itself the front-end the
// operations talk to: their messages and forms go on to the pop-up dialogs, their notices about
// the run (busy, watcher, state read back, no response) change the window.
#include <functional>
#include <memory>
#include <string>

#include "device/drivecontext.h"
#include "frontend/frontend.h"
#include "install/installcontext.h"
#include "operations/operationrequests.h"
#include "operations/operationrunner.h"
#include "operations/operationstate.h"
#include "shell/changewatcher.h"
#include "shell/mainwindowview.h"
#include "shell/traystate.h"

namespace shell {

// Mouse events on the notification icon, as the window's icon message carries them.
enum class TrayMouse { Move, RightButtonDown, ContextMenu, DoubleClick };

// The maker's pages the help category opens.
inline constexpr const char* kDownloadPage = "https://www.corvane.example/zentrik";
inline constexpr const char* kSupportPage = "https://www.corvane.example/support";

class MainWindowCore : public frontend::FrontEnd {
public:
    // What the window needs from the desktop, replaceable by tests.
    struct Desktop {
        // Opens a host folder or file, or a web address, with the desktop's own handler.
        std::function<bool(const std::string&)> open;
        // Whole seconds, for the watcher's quiet time and the icon's space refresh.
        std::function<long()> clock;
    };

    // Runs one drive request (a button, a menu command, eject) and returns its result. The
    // window runs it on a worker thread while its own thread keeps painting; by default it
    // runs at once.
    using DriveWork = std::function<int(const std::function<int()>&)>;

    // `dialogs` shows the pop-up messages and forms; `watcherTimer` receives the watcher
    // thread's timer requests (the window carries them to its own thread and calls setTimer).
    // `operationsUi` is what the operation layer talks to (a front-end that carries calls
    // from the worker thread to this one, ending in this object's window notices); null: this
    // object itself.
    MainWindowCore(MainWindowView& view, frontend::FrontEnd& dialogs, Desktop desktop,
                   ChangeWatcher::TimerRequest watcherTimer,
                   frontend::FrontEnd* operationsUi = nullptr);
    void setDriveWork(DriveWork work) { driveWork_ = std::move(work); }
    ~MainWindowCore() override;

    // Start-up's values: hidden start, copy started by the program itself, program path.
    void setStartValues(bool silent, bool relaunched, const std::string& programPath);
    void setInstallContext(install::InstallContext context);
    // Seconds the operations wait for the system to see the media again (tests: 0).
    void setSettleSeconds(unsigned seconds) { runner_.setSettleSeconds(seconds); }

    // Initialisation once the view's controls exist: icon, menu texts, device list, hidden
    // start.
    void initialise();

    int RefreshDeviceList();
    void ShowDriveSpace();
    int RefreshZoneState();
    void UpdateTrayState();
    bool CheckTarget();
    void ShowNoResponse();

    // ---- What the controls, the menus and the messages of the window do. ----
    void chooseCategory(int category); // 1..3
    void runAction(int action);        // 1..4
    void chooseDrive();                // button 2013
    void hideIntoTray();               // close button, cancel
    void trayMessage(int iconId, TrayMouse mouse);
    void menuCommand(int command);
    void systemCommand(int command);
    void deviceChange();
    void timerFired();
    void anotherInstance();
    void eject();
    void fileManager(bool fromMenu);
    void exitProgram();
    void driveInformation();

    // ---- Read by the window and by tests. ----
    const operations::OperationState& state() const { return state_; }
    const device::DriveContext& drive() const { return drive_; }
    const ChangeWatcher& watcher() const { return watcher_; }
    ChangeWatcher& watcher() { return watcher_; }
    bool trayMode() const { return trayMode_; }
    bool ejected() const { return state_.ejected; }
    bool actionBusy() const { return actionBusy_; }
    bool devicePending() const { return devicePending_; }
    bool restorePending() const { return restorePending_; }
    int currentCategory() const { return currentCategory_; }
    bool silent() const { return silent_; }
    ZoneFlags zoneFlags() const;

    // ---- frontend::FrontEnd: the operations' messages go on, their notices change us. ----
    int showMessage(const frontend::SkinnedMessage& message) override;
    int messageBox(const frontend::SystemMessage& message) override;
    void progress(const frontend::Progress& progress) override;
    bool askLogin(frontend::LoginForm& form,
                  const frontend::FormCheck<frontend::LoginForm>& accept) override;
    bool
    askChangePassword(frontend::ChangePasswordForm& form,
                      const frontend::FormCheck<frontend::ChangePasswordForm>& accept) override;
    bool askSizes(frontend::SizingForm& form,
                  const frontend::FormCheck<frontend::SizingForm>& accept) override;
    void showTextDialog(const std::string& caption, const std::string& text) override;
    bool acceptFreeDosLicence() override;
    bool browseForFolder(const std::string& title, std::string& folder) override;
    void operationBusy(bool busy) override;
    void watcherRunning(bool running) override;
    void driveStateChanged(bool capacityToo) override;
    void driveNoResponse(int step) override;

private:
    void setInformationLine(const std::string& text);
    void disableDriveItems();
    void showZonePictures();
    void showCategoryButtons();
    void clearActions();
    void startWatcher();
    void stopWatcher();
    void cancelRefresh() { watcher_.refreshRequested = 0; }
    void requestRefresh() { watcher_.refreshRequested = 1; }
    void selectEntry(int index);
    void showEjected();
    void runCategoryAction(int category, int action);
    void helpAction(int action);
    bool openTargetFolder();
    void simpleMessage(int stringId, int titleBitmap = 428, int iconBitmap = 442);
    void menuDriveOperation(int command);
    long now() const;
    int runDrive(const std::function<int()>& request);
    void giveRunnerInstallContext();

    MainWindowView& view_;
    frontend::FrontEnd& dialogs_;
    Desktop desktop_;
    DriveWork driveWork_;
    device::DriveContext drive_;
    operations::OperationState state_{operations::Variant::MainWindow};
    operations::OperationRunner runner_;
    operations::OperationRequests requests_;
    ChangeWatcher watcher_;
    install::InstallContext installContext_;
    frontend::FrontEnd* operationsUi_ = nullptr;

    bool silent_ = false;
    bool relaunched_ = false;
    std::string programPath_;
    bool trayMode_ = false;
    bool actionBusy_ = false;
    int currentCategory_ = 0;
    bool devicePending_ = false;
    bool restorePending_ = false;
    bool inTimer_ = false;
    bool refreshing_ = false; // the window reads the zone state itself
    long lastSpaceRefresh_ = 0;
    std::string freeText_;
};

} // namespace shell
