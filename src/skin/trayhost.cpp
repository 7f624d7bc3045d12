// The notification area of the running desktop, reached through QSystemTrayIcon.
#include "skin/trayhost.h"

#include <QCursor>
#include <QSystemTrayIcon>

namespace skin {

namespace {

// Wraps one QSystemTrayIcon; shown_ records whether the last add took, so add refuses while the
// icon is shown, and modify and remove refuse until it has been added.
class SystemTrayHost final : public TrayHost {
public:
    SystemTrayHost() {
        // Only double clicks and context requests reach the listener, as the matching mouse
        // messages, with the cursor position read when the signal is handled; single and middle
        // clicks are dropped.
        QObject::connect(&icon_, &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             switch (reason) {
                             case QSystemTrayIcon::DoubleClick:
                                 notify(id_, TrayLeftDoubleClick, QCursor::pos());
                                 break;
                             case QSystemTrayIcon::Context:
                                 notify(id_, TrayContextMenu, QCursor::pos());
                                 break;
                             default:
                                 break;
                             }
                         });
    }

    bool available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    bool add(const TrayIconRecord& record) override {
        if (!available() || shown_) {
            return false;
        }
        apply(record);
        icon_.show();
        // The result comes from isVisible, so a show that did not take reports false and leaves
        // shown_ false.
        shown_ = icon_.isVisible();
        return shown_;
    }

    // Returns true even when the record carries neither the icon nor the tip flag, in which case
    // nothing on the icon changes.
    bool modify(const TrayIconRecord& record) override {
        if (!shown_) {
            return false;
        }
        apply(record);
        return true;
    }

    bool remove(const TrayIconRecord&) override {
        if (!shown_) {
            return false;
        }
        icon_.hide();
        shown_ = false;
        return true;
    }

private:
    // Keeps the record's id so that later notifications report the id of the last record applied.
    void apply(const TrayIconRecord& record) {
        id_ = record.id;
        if (record.flags & TrayIconRecord::IconFlag) {
            icon_.setIcon(record.icon);
        }
        if (record.flags & TrayIconRecord::TipFlag) {
            // The tip is stored as UTF-8 bytes, so it is decoded as UTF-8 here.
            icon_.setToolTip(QString::fromUtf8(record.tip));
        }
    }

    QSystemTrayIcon icon_;
    int id_ = kTrayIconId;
    bool shown_ = false;
};

} // namespace

std::unique_ptr<TrayHost> makeSystemTrayHost() {
    return std::make_unique<SystemTrayHost>();
}

} // namespace skin
