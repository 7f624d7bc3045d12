#pragma once
// The dialog base of both main windows: keeps one icon in the notification area, hides into it
// on minimise and close, comes back on a double click, and pops up its menu on a right click.
// Where the desktop has no notification area the window minimises normally instead, so it can
// never be hidden out of the user's reach.
#include "skin/trayhost.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

class QMenu;
class QAction;
class QEventLoop;

namespace skin {

class TrayDialog : public QDialog {
    Q_OBJECT

public:
    // The window commands that hide into the notification area (the shell's values).
    enum SystemCommand : int { CommandMinimize = 0xF020, CommandClose = 0xF060 };

    // Item state bits as the menu reports them.
    enum ItemState : int {
        ItemEnabled = 0x0,
        ItemGrayed = 0x1,
        ItemChecked = 0x8,
        ItemSeparator = 0x800,
        ItemMissing = -1, // no item at that position
    };

    // One line of a menu built from a table: command 0 is a separator.
    struct MenuItem {
        int command = 0;
        QString text;
    };

    explicit TrayDialog(QWidget* parent = nullptr);
    ~TrayDialog() override;

    // The notification area used; the desktop's own unless a test or caller gives another.
    void setTrayHost(std::unique_ptr<TrayHost> host);
    TrayHost& trayHost();

    // minimise and close hide the window instead (on by default)
    bool minimizeToTray = true;
    bool iconShown = false;

    // Loads the icon of that resource number; when it loads it is kept and the icon flag set.
    // The shell is not updated here (updateIcon does). False when nothing loaded.
    bool setIcon(int iconNumber);
    bool setIcon(const QIcon& icon);
    // Copies the text into the 64-byte tip (cut at a character boundary so that it stays under
    // 64 bytes with its terminating zero) and sets the tip flag.
    void setTip(const QString& text);
    QString tip() const;
    const TrayIconRecord& iconRecord() const { return record_; }

    // Each keeps iconShown when the desktop refuses.
    bool showIcon();
    bool hideIcon();
    bool updateIcon();

    // The pop-up menu; its items are addressed by position (separators count). The menu sends
    // trayCommand(command) when an item is chosen.
    void setMenu(const std::vector<MenuItem>& items);
    QMenu* trayMenu() const { return menu_.get(); }
    bool enableItem(int position);
    bool disableItem(int position);
    bool checkItem(int position);
    bool uncheckItem(int position);
    bool setItemText(int position, const QString& text);
    QString itemText(int position) const;
    int itemState(int position) const;
    // True when the item's state is exactly "checked": checked and enabled.
    bool isItemChecked(int position) const;

    // The minimise or close command as the window's own buttons give it, handled now or
    // after the events already queued (the menu posts its minimise).
    void systemCommand(int command);
    void postSystemCommand(int command);

    // Whether the window is hidden in the notification area right now.
    bool isHiddenInTray() const { return hiddenInTray_; }
    // Whether the window has had to minimise normally for want of a notification area.
    bool trayFallbackUsed() const { return fallbackNoted_; }

    // The text the window shows once when it cannot hide into the notification area.
    static QString noTrayNotice();

Q_SIGNALS:
    // A menu item was chosen.
    void trayCommand(int command);
    // A line the window should show in its status or tip (the missing notification area).
    void trayStatus(const QString& text);

public Q_SLOTS:
    // Runs the window modally until done(); unlike the framework's run, the window may hide
    // into the notification area and come back meanwhile without ending the run.
    int exec() override;
    void done(int result) override;
    // The callback of the notification icon: (icon id, mouse message, cursor position).
    virtual void trayNotification(int iconId, int mouseMessage, QPoint globalPos);

    // Shows the window normally and brings it forward; the icon stays.
    virtual void restoreFromTray(int x, int y);
    // Hides the window (a minimise is posted), then pops the menu up with its bottom edge at
    // (x, y).
    virtual void popupTrayMenu(int x, int y);

protected:
    // Says once that the notification area is missing; by default in the window's tool tip
    // and through trayStatus.
    virtual void reportNoTray(const QString& text);

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAction* actionAt(int position) const;
    bool hidesIntoTray() const;
    void hideIntoTray();
    void minimizeWithoutTray();

    std::unique_ptr<TrayHost> host_;
    TrayIconRecord record_;
    std::unique_ptr<QMenu> menu_;
    bool hiddenInTray_ = false;
    bool fallbackNoted_ = false;
    QEventLoop* runLoop_ = nullptr;
};

} // namespace skin
