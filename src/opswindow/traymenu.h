#pragma once
// The notification-area icon of the operations dialog with its tip and its pop-up menu, whose
// items are addressed by position as the drive-state code sets them. The icon shows on the
// desktop's system tray where there is one; without a tray, icon, tip and menu are kept all the
// same (the window then minimises normally).
#include <functional>
#include <vector>

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace opswindow {

class TrayMenu : public QObject {
    Q_OBJECT
public:
    // Menu 146's commands.
    static constexpr int kInstall = 32771;
    static constexpr int kRunOnStartup = 32772;
    static constexpr int kWriteProtect = 32774;
    static constexpr int kLogoff = 32776;
    static constexpr int kEject = 32777;
    static constexpr int kExplorer = 32779;
    static constexpr int kExit = 32780;
    static constexpr int kInformation = 32782;
    static constexpr int kAbout = 32783;
    // Positions in the menu.
    static constexpr int kInstallItem = 0;
    static constexpr int kStartupItem = 1;
    static constexpr int kWriteProtectItem = 3;
    static constexpr int kLogoffItem = 4;
    static constexpr int kEjectItem = 5;
    static constexpr int kExplorerItem = 6;
    static constexpr int kExitItem = 7;
    static constexpr int kInformationItem = 9;
    static constexpr int kAboutItem = 10;

    explicit TrayMenu(QObject* parent = nullptr);
    ~TrayMenu() override;

    // Whether the desktop shows the icon (false without a system tray).
    bool trayAvailable() const;

    void setIcon(int number);
    int icon() const { return icon_; }
    void setTip(const QString& tip);
    const QString& tip() const { return tip_; }
    void showIcon();
    void hideIcon();
    bool iconShown() const { return shown_; }

    void enableItem(int position, bool enabled);
    void checkItem(int position, bool checked);
    void setItemText(int position, const QString& text);
    bool itemEnabled(int position) const;
    bool itemChecked(int position) const;
    QString itemText(int position) const;
    int itemCommand(int position) const;
    // The information line: enabled only for the change of its text.
    void setInformation(const QString& text);

    QMenu* menu() const { return menu_; }
    // Runs a command as if chosen from the menu.
    void choose(int command);

    // Called with the command id of the chosen item; `aboutToPopUp` before the menu shows (the
    // right-button press); `restore` on a double click on the icon.
    std::function<void(int)> commandChosen;
    std::function<void()> aboutToPopUp;
    std::function<void()> restore;

private:
    QAction* item(int position) const;

    QMenu* menu_;
    QSystemTrayIcon* tray_ = nullptr;
    std::vector<QAction*> items_;
    int icon_ = 0;
    QString tip_;
    bool shown_ = false;
};

} // namespace opswindow
