#pragma once
// The desktop's notification area as the windows see it: add, change and remove one icon, and
// hear about mouse actions on it. The system one is Qt's tray icon; tests stand in their own.
#include <QByteArray>
#include <QIcon>
#include <QPoint>
#include <functional>
#include <memory>

class QWidget;

namespace skin {

// Mouse messages delivered with the icon's callback (the values the shell uses).
enum TrayMouse : int {
    TrayContextMenu = 0x007B,
    TrayMouseMove = 0x0200,
    TrayLeftDown = 0x0201,
    TrayLeftUp = 0x0202,
    TrayLeftDoubleClick = 0x0203,
    TrayRightDown = 0x0204,
    TrayRightUp = 0x0205,
};

// The callback message the icon reports with (WM_USER + 1).
inline constexpr int kTrayCallbackMessage = 0x0400 + 1;
// The one icon each window keeps.
inline constexpr int kTrayIconId = 1;
// The tip field holds 64 bytes with its terminating zero.
inline constexpr int kTrayTipBytes = 64;

// The notification-icon record: which parts are valid travel in the flags.
struct TrayIconRecord {
    enum Flag : unsigned { MessageFlag = 0x1, IconFlag = 0x2, TipFlag = 0x4 };
    QWidget* window = nullptr;
    int id = kTrayIconId;
    unsigned flags = MessageFlag;
    int callbackMessage = kTrayCallbackMessage;
    QIcon icon;
    QByteArray tip; // UTF-8, at most kTrayTipBytes - 1 bytes
};

class TrayHost {
public:
    // (icon id, mouse message, cursor position in screen co-ordinates)
    using Listener = std::function<void(int, int, QPoint)>;

    virtual ~TrayHost() = default;

    // Whether the desktop has a notification area at all.
    virtual bool available() const = 0;
    // Each answers whether the desktop took the change.
    virtual bool add(const TrayIconRecord& record) = 0;
    virtual bool modify(const TrayIconRecord& record) = 0;
    virtual bool remove(const TrayIconRecord& record) = 0;

    void setListener(Listener listener) { listener_ = std::move(listener); }

protected:
    void notify(int iconId, int mouseMessage, QPoint globalPos) const {
        if (listener_) {
            listener_(iconId, mouseMessage, globalPos);
        }
    }

private:
    Listener listener_;
};

// The desktop's own notification area, through Qt's system tray icon.
std::unique_ptr<TrayHost> makeSystemTrayHost();

} // namespace skin
