#pragma once
// The tabbed operations dialog (dialog 102, "Zentrik - 2.01"): the main window on the 98 and Me
// kinds of system, where drives are reached through the ASPI service. It shows the device box,
// the Security and Utilities tabs of operation buttons, the information panel in which each
// operation collects its input and shows its outcome, the zone, write-protect and capacity
// texts, and it owns the notification icon with its menu. Operations run through the operation
// layer in this window's order; its messages are system message boxes.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "device/drivecontext.h"
#include "frontend/frontend.h"
#include "install/installcontext.h"
#include "operations/operationrunner.h"
#include "operations/operationstate.h"
#include "opswindow/hintedit.h"
#include "skin/qtfrontend.h"
#include "skin/traydialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabBar;

namespace opswindow {

class BlinkingEdit;
class ChangeWatcher;
class DialogClock;
class TrayMenu;

// What the dialog is built with. Drive, state, messages and clock outlive the dialog.
struct DialogSetup {
    DialogSetup() = default;
    DialogSetup(DialogSetup&&) = default;
    device::DriveContext* drive = nullptr;
    operations::OperationState* state = nullptr;
    // Shows the message boxes, the licence, the folder browser and the text dialog in place of
    // the program's pop-up dialogs (null: the pop-ups).
    frontend::FrontEnd* messages = nullptr;
    // The notification area (null: the desktop's).
    std::unique_ptr<skin::TrayHost> trayHost;
    DialogClock* clock = nullptr;
    // Install and uninstall, program path, quit. Its front-end is replaced by the dialog's.
    install::InstallContext install;
    bool relaunched = false; // the program runs as a copy it started itself
    bool hiddenStart = false;
    // Starts the file manager's command line; empty: the platform's process start.
    std::function<bool(const std::string&)> startProgram;
    // Follows the drive map and raises device changes by itself (off in tests, which raise them).
    bool followDriveMap = true;
};

// The dialog is its own front-end: the operation layer's window calls land here, its messages
// are the pop-ups, and a run goes to a worker thread while the window keeps painting.
class OperationsDialog : public skin::TrayDialog, public skin::QtFrontEnd {
    Q_OBJECT
public:
    // Control ids of dialog 102.
    enum Control {
        kLogin = 1000,
        kChangePassword = 1002,
        kWriteProtect = 1003,
        kResize = 1004,
        kDeviceBox = 1023,
        kGeneralGroup = 1025,
        kInformationGroup = 1029,
        kProceed = 1030,
        kDeviceCount = 1038,
        kSizeSlider = 1050,
        kPublicSize = 1051,
        kSecureSize = 1052,
        kFiftyPercent = 1053,
        kTabs = 1056,
        kFormat = 1057,
        kBootDisk = 1058,
        kHelp = 1059,
        kExit = 1065,
        kQuickFormat = 1070,
        kFactoryDefault = 1071,
        kRegistryReset = 1072,
        kInformation = 1073,
        kZoneText = 1074,
        kWriteProtectText = 1075,
        kTotalText = 1076,
        kFreeText = 1077,
        kResizePassword = 1080,
        kResizePasswordLabel = 1081,
        kResizeConfirmation = 1082,
        kResizeConfirmationLabel = 1083,
        kResizeHint = 1084,
        kResizeHintLabel = 1085,
    };
    // The dialog's timer 1 and its periods.
    static constexpr int kTimer = 1;
    static constexpr int kDeviceChangeMs = 1500;
    static constexpr int kRescanWaitMs = 5000;
    static constexpr int kBusyRetryMs = 500;

    explicit OperationsDialog(DialogSetup setup, QWidget* parent = nullptr);
    ~OperationsDialog() override;

    // Fills the device box from a scan; returns the count (-18 when the single drive found did
    // not answer its zone-state read).
    int BuildDeviceList();
    // Takes the drive chosen in the device box as the target; -18 when it did not answer.
    int SelectTargetDrive();
    void ClosePanel();

    // A plug or unplug event: timer 1 at 1500 ms, rescan pending.
    void deviceChanged();
    // A command of the notification menu (or the system menu's About, 16).
    void menuCommand(int command);

    // ---- For the start-up and the tests. ----
    QWidget* control(int id) const;
    QPushButton* button(int id) const;
    // Fields of the open login or change-password panel (null when not open).
    QLineEdit* panelPassword() const { return password_; }
    QPushButton* hintButton() const { return hintButton_; }
    QLabel* storedHintField() const { return storedHint_; }
    QLineEdit* newPasswordField() const { return newPassword_; }
    QLineEdit* confirmationField() const { return confirmation_; }
    HintEdit* newHintField() const { return newHint_; }
    QSlider* sizeSlider() const { return slider_; }
    QComboBox* deviceBox() const { return deviceBox_; }
    QTabBar* tabs() const { return tabs_; }
    BlinkingEdit* information() const { return information_; }
    QGroupBox* panelGroup() const { return infoGroup_; }
    TrayMenu& tray() { return *tray_; }
    ChangeWatcher& watcher() { return *watcher_; }
    // The device box's text: the chosen line, or the text it shows without one.
    QString deviceBoxText() const;
    // 0 none, 1 login, 2 change password, 7 resize; other operation codes for panels without
    // fields.
    int openPanel() const { return panel_; }
    bool targetEjected() const { return state_.ejected; }
    bool rescanPending() const { return devicePending_; }
    operations::OperationRunner& runner() { return runner_; }
    void selectTab(int index);

    // ---- frontend::FrontEnd: what the operation layer tells this window. ----
    int showMessage(const frontend::SkinnedMessage& message) override;
    int messageBox(const frontend::SystemMessage& message) override;
    void showTextDialog(const std::string& caption, const std::string& text) override;
    bool acceptFreeDosLicence() override;
    bool browseForFolder(const std::string& title, std::string& folder) override;
    frontend::PanelValues panelValues() override;
    void showInformation(const std::string& text) override;
    void watcherRunning(bool running) override;
    void closeOperationPanel() override;
    void driveStateChanged(bool capacityToo) override;
    void driveNoResponse(int step) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void reject() override;
    void trayNotification(int iconId, int mouseMessage, QPoint globalPos) override;

private:
    void buildControls();
    QPushButton* addButton(int id, const QString& text, const QRect& place);
    void addTooltips();
    void switchTab(int index);

    // Entry points of the operation buttons.
    void loginClicked();
    void changePasswordClicked();
    void writeProtectClicked();
    void resizeClicked();
    void formatClicked();
    void bootDiskClicked();
    void factoryDefaultClicked();
    void proceedClicked();
    void hintClicked();
    void registryResetClicked();
    void openPanel(operations::Operation op);
    void openResizePanel();
    QLabel* caption(const QString& text, const QRect& place, const QRect& line);
    void createLoginFields();
    void createChangePasswordFields();
    void destroyPanelFields();
    void preparePasswordFields();
    void showSizes();
    void setBlinking(bool on);
    int runNow(operations::Operation op);

    // Drive state shown by the window.
    void applyButtonStates();
    void showCapacity();
    void refreshTray();
    void emptyState(bool disableBox);
    void disableOperations();

    void timerFired();
    void watcherTimerRequest(int ms);
    void refillDeviceBox();
    void ejectTarget();
    void openExplorer();
    void exitProgram();
    void installCommand(int command);
    void prepareTrayMenu();
    void showAbout();
    void hideToTray();
    void followDriveMap();

    // Keyboard rules: true when the key was taken.
    bool handleKey(QWidget* target, QKeyEvent* key);
    bool tabFrom(QWidget* from);
    bool enterIn(QWidget* target);
    QWidget* panelFirstField() const;
    bool focusTo(QWidget* widget);

    device::DriveContext& drive_;
    operations::OperationState& state_;
    frontend::FrontEnd* messages_;
    DialogClock& clock_;
    operations::OperationRunner runner_;
    install::InstallContext install_;
    bool relaunched_;
    std::function<bool(const std::string&)> startProgram_;

    std::map<int, QWidget*> controls_;
    QComboBox* deviceBox_ = nullptr;
    QLabel* deviceCount_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QGroupBox* infoGroup_ = nullptr;
    BlinkingEdit* information_ = nullptr;
    QSlider* slider_ = nullptr;
    QPushButton* proceed_ = nullptr;
    QLineEdit* zoneText_ = nullptr;
    QLineEdit* writeProtectText_ = nullptr;
    QLineEdit* totalText_ = nullptr;
    QLineEdit* freeText_ = nullptr;
    // The login and change-password fields, made while their panel is open.
    QList<QWidget*> panelFields_;
    QLineEdit* password_ = nullptr;
    QPushButton* hintButton_ = nullptr;
    QLabel* storedHint_ = nullptr;
    QLineEdit* newPassword_ = nullptr;
    QLineEdit* confirmation_ = nullptr;
    HintEdit* newHint_ = nullptr;

    std::unique_ptr<TrayMenu> tray_;
    std::unique_ptr<ChangeWatcher> watcher_;
    int panel_ = 0;
    bool devicePending_ = false;
    bool inTimer_ = false;
    std::string driveMapSignature_;
};

} // namespace opswindow
