#pragma once
// Menu 146 of the operations dialog's notification icon: its commands and positions, and the
// icon, tip and item states the dialog sets by drive state, kept on the dialog's tray base. The
// icon is remembered by its resource number, also where no picture of that number loads.
#include <QString>

namespace skin {
class TrayDialog;
}

namespace opswindow {

class TrayMenu {
public:
    static constexpr int kInstall = 32771;
    static constexpr int kRunOnStartup = 32772;
    static constexpr int kWriteProtect = 32774;
    static constexpr int kLogoff = 32776;
    static constexpr int kEject = 32777;
    static constexpr int kExplorer = 32779;
    static constexpr int kExit = 32780;
    static constexpr int kInformation = 32782;
    static constexpr int kAbout = 32783;
    // Positions in the menu (separators count).
    static constexpr int kInstallItem = 0;
    static constexpr int kStartupItem = 1;
    static constexpr int kWriteProtectItem = 3;
    static constexpr int kLogoffItem = 4;
    static constexpr int kEjectItem = 5;
    static constexpr int kExplorerItem = 6;
    static constexpr int kExitItem = 7;
    static constexpr int kInformationItem = 9;
    static constexpr int kAboutItem = 10;

    // Sets the menu on the dialog.
    explicit TrayMenu(skin::TrayDialog& dialog);

    // Sets and shows the icon of that number (the previous picture stays when none loads).
    void setIcon(int number);
    int icon() const { return icon_; }
    void setTip(const QString& tip);
    QString tip() const;
    void showIcon();
    void hideIcon();
    bool iconShown() const;

    void enableItem(int position, bool enabled);
    void checkItem(int position, bool checked);
    void setItemText(int position, const QString& text);
    bool itemEnabled(int position) const;
    bool itemChecked(int position) const;
    QString itemText(int position) const;
    // The information line: enabled only while its text changes.
    void setInformation(const QString& text);

private:
    skin::TrayDialog& dialog_;
    int icon_ = 0;
};

} // namespace opswindow
