/*
 * Gives a dialog a notification-area icon and menu through a TrayHost, and lets the dialog hide
 * into that area instead of minimising or closing. The icon and tip live in record_, whose flags
 * mark what has been set; showIcon, hideIcon and updateIcon hand that record to the host, which is
 * created on first use when none was given. Minimise commands, close events and minimised state
 * changes all lead into systemCommand. It hides into the tray only when minimizeToTray is on and
 * an icon was set, and otherwise minimises or closes normally. exec runs its own event loop, which
 * done ends, so hiding does not end a modal run.
 */
#include "skin/traydialog.h"

#include "skin/artwork.h"
#include "skin/widgetstyle.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace skin {

TrayDialog::TrayDialog(QWidget* parent) : QDialog(parent) {
    record_.window = this;
    record_.id = kTrayIconId;
}

TrayDialog::~TrayDialog() {
    // The icon must not outlive its window: the desktop would keep a dead entry.
    if (host_ && record_.window && record_.id > 0 && iconShown) {
        host_->remove(record_);
    }
}

void TrayDialog::setTrayHost(std::unique_ptr<TrayHost> host) {
    // The old host removes the shown icon before it is replaced, and the new host's listener
    // routes its notifications to trayNotification.
    if (host_ && iconShown) {
        host_->remove(record_);
        iconShown = false;
    }
    host_ = std::move(host);
    if (host_) {
        host_->setListener(
            [this](int id, int message, QPoint pos) { trayNotification(id, message, pos); });
    }
}

TrayHost& TrayDialog::trayHost() {
    if (!host_) {
        setTrayHost(makeSystemTrayHost());
    }
    return *host_;
}

bool TrayDialog::setIcon(int iconNumber) {
    return setIcon(skin::icon(iconNumber));
}

bool TrayDialog::setIcon(const QIcon& newIcon) {
    if (newIcon.isNull()) {
        return false; // the previous icon stays
    }
    record_.icon = newIcon;
    // Flags are only ever added. A null icon returns false before this point, leaving the previous
    // icon and its flag as they were.
    record_.flags |= TrayIconRecord::IconFlag;
    return true;
}

void TrayDialog::setTip(const QString& text) {
    // The tip field is 64 bytes with its zero; cut whole characters only, so the desktop never
    // shows half a character.
    QByteArray tip;
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate followed by another unit is taken as one two-unit character. Example:
        // with a 64-byte field and 61 bytes already kept, a three-byte character (61 + 3 > 63)
        // ends the tip without it.
        const qsizetype length = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        if (tip.size() + bytes.size() > kTrayTipBytes - 1) {
            break;
        }
        tip += bytes;
        i += length;
    }
    record_.tip = tip;
    record_.flags |= TrayIconRecord::TipFlag;
}

QString TrayDialog::tip() const {
    return QString::fromUtf8(record_.tip);
}

bool TrayDialog::showIcon() {
    if (iconShown) {
        return true;
    }
    // A failed add leaves the icon marked hidden, so the next call tries again.
    if (trayHost().add(record_)) {
        iconShown = true;
    }
    return iconShown;
}

bool TrayDialog::hideIcon() {
    if (!iconShown) {
        return true;
    }
    if (trayHost().remove(record_)) {
        iconShown = false;
    }
    // Returns true when no icon is left shown, including when none was shown to begin with.
    return !iconShown;
}

bool TrayDialog::updateIcon() {
    if (!iconShown) {
        return false;
    }
    // Changes reach the host only while the icon is shown; otherwise they stay in record_ until
    // the next showIcon adds it.
    return trayHost().modify(record_);
}

void TrayDialog::setMenu(const std::vector<MenuItem>& items) {
    auto menu = std::make_unique<QMenu>();
    widgetstyle::styleMenu(*menu);
    for (const MenuItem& item : items) {
        // Command 0 marks a separator. Each other item keeps its command in the action's data and
        // emits trayCommand with it when chosen; the new menu replaces the old one.
        if (item.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.text);
        action->setData(item.command);
        const int command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { emit trayCommand(command); });
    }
    menu_ = std::move(menu);
}

QAction* TrayDialog::actionAt(int position) const {
    if (!menu_ || position < 0) {
        return nullptr;
    }
    // Positions count every action, separators included, in the order the items were given.
    const QList<QAction*> actions = menu_->actions();
    return position < actions.size() ? actions.at(position) : nullptr;
}

bool TrayDialog::enableItem(int position) {
    QAction* action = actionAt(position);
    if (!action) {
        return false;
    }
    action->setEnabled(true);
    return true;
}

bool TrayDialog::disableItem(int position) {
    QAction* action = actionAt(position);
    if (!action) {
        return false;
    }
    action->setEnabled(false);
    return true;
}

bool TrayDialog::checkItem(int position) {
    QAction* action = actionAt(position);
    if (!action || action->isSeparator()) {
        return false;
    }
    action->setCheckable(true);
    action->setChecked(true);
    return true;
}

bool TrayDialog::uncheckItem(int position) {
    QAction* action = actionAt(position);
    if (!action || action->isSeparator()) {
        return false;
    }
    action->setChecked(false);
    return true;
}

bool TrayDialog::setItemText(int position, const QString& text) {
    QAction* action = actionAt(position);
    if (!action || action->isSeparator()) {
        return false;
    }
    action->setText(text);
    return true;
}

QString TrayDialog::itemText(int position) const {
    const QAction* action = actionAt(position);
    return action ? action->text() : QString();
}

int TrayDialog::itemState(int position) const {
    const QAction* action = actionAt(position);
    if (!action) {
        return ItemMissing;
    }
    if (action->isSeparator()) {
        return ItemSeparator;
    }
    int state = ItemEnabled;
    if (!action->isEnabled()) {
        state |= ItemGrayed;
    }
    // Only checkItem makes an action checkable, so an item that was never checked never reports
    // ItemChecked.
    if (action->isCheckable() && action->isChecked()) {
        state |= ItemChecked;
    }
    return state;
}

bool TrayDialog::isItemChecked(int position) const {
    return itemState(position) == ItemChecked;
}

QString TrayDialog::noTrayNotice() {
    return tr("This desktop has no notification area: Zentrik minimises to the taskbar.");
}

bool TrayDialog::hidesIntoTray() const {
    // Without an icon there is nothing to bring the window back from.
    return minimizeToTray && (record_.flags & TrayIconRecord::IconFlag);
}

void TrayDialog::systemCommand(int command) {
    // The low four bits are masked off, so commands that differ only there count as the same kind;
    // any other kind is ignored.
    const int kind = command & ~0xF;
    if (kind != CommandMinimize && kind != CommandClose) {
        return;
    }
    if (!hidesIntoTray()) {
        if (kind == CommandMinimize) {
            showMinimized();
        } else {
            close();
        }
        return;
    }
    // When the host cannot show the icon, the window is minimised normally instead.
    showIcon();
    if (iconShown) {
        hideIntoTray();
    } else {
        minimizeWithoutTray();
    }
}

void TrayDialog::postSystemCommand(int command) {
    // A zero timer queues the command, so it runs after the current event handler returns.
    QTimer::singleShot(0, this, [this, command] { systemCommand(command); });
}

void TrayDialog::hideIntoTray() {
    hiddenInTray_ = true;
    hide();
    // Cleared while hidden, so that the window comes back in its normal state.
    if (windowState() & Qt::WindowMinimized) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
}

void TrayDialog::minimizeWithoutTray() {
    if (!fallbackNoted_) {
        fallbackNoted_ = true;
        // The notice goes out only the first time this dialog falls back, as a tool tip and
        // through trayStatus.
        reportNoTray(noTrayNotice());
    }
    if (!(windowState() & Qt::WindowMinimized)) {
        showMinimized();
    }
}

void TrayDialog::reportNoTray(const QString& text) {
    setToolTip(text);
    emit trayStatus(text);
}

void TrayDialog::trayNotification(int iconId, int mouseMessage, QPoint globalPos) {
    // Only notifications for this dialog's own icon id are handled; other mouse messages fall
    // through and do nothing.
    if (iconId != kTrayIconId) {
        return;
    }
    switch (mouseMessage) {
    case TrayContextMenu:
    case TrayRightDown:
        popupTrayMenu(globalPos.x(), globalPos.y());
        break;
    case TrayLeftDoubleClick:
        restoreFromTray(globalPos.x(), globalPos.y());
        break;
    default:
        break;
    }
}

void TrayDialog::restoreFromTray(int, int) {
    if (!minimizeToTray) {
        return;
    }
    hiddenInTray_ = false;
    showNormal();
    raise();
    activateWindow();
}

void TrayDialog::popupTrayMenu(int x, int y) {
    // Opening the menu also queues a minimise command, which runs after this handler returns.
    postSystemCommand(CommandMinimize);
    activateWindow();
    if (!menu_) {
        return;
    }
    // The menu opens upwards from the cursor, as it does from a notification area at the
    // bottom of the screen.
    const QSize size = menu_->sizeHint();
    // Example: a menu 120 pixels high opened at y = 1000 starts at y = 880 and ends at the cursor.
    menu_->popup(QPoint(x, y - size.height()));
}

void TrayDialog::closeEvent(QCloseEvent* event) {
    if (hidesIntoTray()) {
        // When the window can hide into the tray, the close is refused and handled as a close
        // command, which hides the window or minimises it instead.
        event->ignore();
        systemCommand(CommandClose);
        return;
    }
    QDialog::closeEvent(event);
}

void TrayDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized)) {
        return;
    }
    // hiddenInTray_ keeps a window that is already hidden in the tray from posting the command
    // again.
    if (hidesIntoTray() && !hiddenInTray_) {
        // Hiding inside the state change confuses some window managers; do it right after.
        postSystemCommand(CommandMinimize);
    }
}

void TrayDialog::showEvent(QShowEvent* event) {
    // Every show, including the ones in exec and restoreFromTray, marks the window as no longer
    // hidden in the tray.
    hiddenInTray_ = false;
    QDialog::showEvent(event);
}

int TrayDialog::exec() {
    // The framework's own modal run ends as soon as the window is hidden; this window hides
    // into the notification area while it runs, so it keeps a loop of its own.
    setResult(0);
    // The result is reset, so a run that ends without done reports 0.
    setAttribute(Qt::WA_ShowModal, true);
    show();
    QPointer<TrayDialog> guard(this);
    QEventLoop loop;
    runLoop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    // When the dialog was destroyed while the loop ran, 0 is returned without touching any member.
    if (!guard) {
        return 0;
    }
    runLoop_ = nullptr;
    return result();
}

void TrayDialog::done(int value) {
    QDialog::done(value);
    // done may be called outside exec; only the loop that exec is running gets exited.
    if (runLoop_) {
        runLoop_->exit();
    }
}

} // namespace skin
