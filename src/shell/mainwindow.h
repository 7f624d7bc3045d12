#pragma once
// The compact main window (dialog 118): a small, fixed-size, skinned dialog with the target
// drive's state, three categories of actions, the notification icon and its menu. Closing it
// hides it in the notification area; only the menu's Exit ends it. Its behaviour is
// MainWindowCore; this class is its widgets, its notification icon, its timer 1 and the
// sources of device changes.
#include <QPointer>
#include <map>
#include <memory>

#include "shell/mainwindowcore.h"
#include "shell/mainwindowview.h"
#include "skin/cfxdialog.h"
#include "skin/trayhost.h"

class QLabel;
class QPainter;
class QAction;
class QMenu;
class QTimer;

namespace skin {
class CFxButton;
}

namespace shell {

class DeviceChangeSource;
class WindowFrontEnd;

struct MainWindowOptions {
    bool silent = false;
    bool relaunched = false;
    std::string programPath;
    install::InstallContext installContext;
    // Empty members: the desktop's handlers and the system clock.
    MainWindowCore::Desktop desktop;
    // Timer 1 is fired by the caller (fireTimer) instead of by a clock, for tests.
    bool manualTimer = false;
    // How often the drive map is compared for plugged and unplugged drives; 0: not watched.
    int devicePollMs = 1000;
    // The notification area; null: the desktop's own. Tests and screenshots give a stand-in.
    std::shared_ptr<skin::TrayHost> trayHost;
    unsigned settleSeconds = 5;
    // Chooses from the drive pop-up instead of the user (tests); returns the command.
    std::function<int(const std::vector<MainWindowView::DriveItem>&)> driveMenu;
    // Answers the version notice instead of the user (tests).
    std::function<bool()> versionNotice;
};

class MainWindow : public skin::CFxDialog, public MainWindowView {
    Q_OBJECT
public:
    // `dialogs` null: the program's own pop-up dialogs, and drive requests run on a worker
    // thread while the window keeps painting. Tests give a front-end of their own; requests
    // then run at once.
    explicit MainWindow(MainWindowOptions options, frontend::FrontEnd* dialogs = nullptr,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindowCore& core() { return *core_; }

    // ---- For tests and screenshots. ----
    skin::CFxButton* button(int controlId) const;
    skin::CFxButton* actionButton(int index) const; // 0..3
    // The first bitmap of the action button at that index (0: none).
    int actionBitmap(int index) const { return actionBitmaps_[index]; }
    QString text(int controlId) const;
    int pictureNumber(int controlId) const;
    int trayIconNumber() const { return trayIcon_; }
    std::string trayTip() const { return tip().toStdString(); }
    bool trayIconShown() const { return iconShown; }
    QAction* trayItem(int position) const;
    // The title area's menu, the frameless window's system menu.
    QMenu* systemMenu() const { return systemMenu_; }
    // The period timer 1 runs with; 0 when stopped.
    int timerPeriod() const { return timerPeriod_; }
    // Fires timer 1 now (manual timer).
    void fireTimer();
    bool hiddenInTray() const { return hiddenInTray_; }

    // ---- MainWindowView ----
    void setControlEnabled(int controlId, bool enabled) override;
    void setControlVisible(int controlId, bool visible) override;
    void setControlText(int controlId, const std::string& text) override;
    void setPicture(int controlId, int bitmap) override;
    void showActions(const ActionButton (&buttons)[4]) override;
    void hideActions() override;
    void refreshDisplay() override;
    void showUsage(double usedFraction) override;
    void setWaitCursor(bool on) override;
    void setTrayIcon(int icon) override;
    void setTrayTip(const std::string& tip) override;
    void updateTrayIcon() override;
    void showTrayIcon(bool shown) override;
    void setTrayItemEnabled(int position, bool enabled) override;
    void setTrayItemChecked(int position, bool checked) override;
    void setTrayItemText(int position, const std::string& text) override;
    int trackDriveMenu(const std::vector<DriveItem>& items) override;
    void hideWindow() override;
    void restoreWindow() override;
    void trayNotification(int iconId, int mouseMessage, QPoint globalPos) override;
    void setTimer(int periodMs) override;
    void stopTimer() override;
    void quit() override;
    void showAbout() override;
    bool showVersionNotice() override;

public slots:
    // The instance message: another start of the program brings this window back.
    void anotherInstance();
    // WM_DEVICECHANGE.
    void deviceChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildControls();
    void paintPlainBackground(QPainter& painter);
    void placeBottomButtons();
    // Checks the category button of that number (1..3; 0: none).
    void showCategoryChosen(int category);
    void buildTray();
    void buildSystemMenu();
    void popupSystemMenu(QPoint globalPos);
    QLabel* label(int controlId) const;

    MainWindowOptions options_;
    std::unique_ptr<WindowFrontEnd> ownDialogs_;
    std::unique_ptr<MainWindowCore> core_;
    std::map<int, skin::CFxButton*> buttons_;
    skin::CFxButton* actions_[4] = {};
    int actionBitmaps_[4] = {};
    std::map<int, QLabel*> labels_;
    std::map<int, int> pictures_;
    QLabel* drivePicture_ = nullptr;
    QTimer* timer_ = nullptr;
    QMenu* systemMenu_ = nullptr;
    std::unique_ptr<DeviceChangeSource> devices_;
    int trayIcon_ = 0;
    int timerPeriod_ = 0;
    bool hiddenInTray_ = false;
    bool quitting_ = false;
    qreal displayScale_ = 1.0;
    double usage_ = -1;
};

} // namespace shell
