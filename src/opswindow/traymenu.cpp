#include "opswindow/traymenu.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "resources/strings.h"
#include "skin/artwork.h"

namespace opswindow {

namespace {

struct MenuItem {
    int command; // 0: separator
    int text;    // string id; 0: the resource's own text below
    const char* ownText;
};
constexpr MenuItem kItems[] = {
    {TrayMenu::kInstall, 525, nullptr},
    {TrayMenu::kRunOnStartup, 527, nullptr},
    {0, 0, nullptr},
    {TrayMenu::kWriteProtect, 529, nullptr},
    {TrayMenu::kLogoff, 530, nullptr},
    {TrayMenu::kEject, 531, nullptr},
    {TrayMenu::kExplorer, 532, nullptr},
    {TrayMenu::kExit, 533, nullptr},
    {0, 0, nullptr},
    {TrayMenu::kInformation, 535, nullptr},
    {TrayMenu::kAbout, 0, "About Zentrik"},
};

} // namespace

TrayMenu::TrayMenu(QObject* parent) : QObject(parent), menu_(new QMenu) {
    for (const MenuItem& entry : kItems) {
        QAction* action = nullptr;
        if (entry.command == 0) {
            action = menu_->addSeparator();
        } else {
            const QString text = entry.ownText != nullptr
                                     ? QString::fromLatin1(entry.ownText)
                                     : QString::fromLatin1(resources::loadString(entry.text));
            action = menu_->addAction(text);
            action->setData(entry.command);
            const int command = entry.command;
            connect(action, &QAction::triggered, this, [this, command] { choose(command); });
        }
        items_.push_back(action);
    }
    item(kStartupItem)->setCheckable(true);
    item(kWriteProtectItem)->setCheckable(true);
    item(kInformationItem)->setEnabled(false);
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        if (aboutToPopUp) {
            aboutToPopUp();
        }
    });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(this);
        tray_->setContextMenu(menu_);
        connect(tray_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if ((reason == QSystemTrayIcon::DoubleClick ||
                         reason == QSystemTrayIcon::Trigger) &&
                        restore) {
                        restore();
                    }
                });
    }
}

TrayMenu::~TrayMenu() {
    hideIcon();
    delete menu_;
}

bool TrayMenu::trayAvailable() const {
    return tray_ != nullptr;
}

QAction* TrayMenu::item(int position) const {
    return items_.at(static_cast<std::size_t>(position));
}

void TrayMenu::setIcon(int number) {
    const QIcon picture = skin::icon(number);
    // An icon that cannot be loaded leaves the previous one; the number is what the code asked.
    icon_ = number;
    if (tray_ != nullptr && !picture.isNull()) {
        tray_->setIcon(picture);
    }
}

void TrayMenu::setTip(const QString& tip) {
    // The shell keeps 63 characters of a tip.
    tip_ = tip.left(63);
    if (tray_ != nullptr) {
        tray_->setToolTip(tip_);
    }
}

void TrayMenu::showIcon() {
    if (!shown_ && tray_ != nullptr) {
        tray_->show();
    }
    shown_ = true;
}

void TrayMenu::hideIcon() {
    if (shown_ && tray_ != nullptr) {
        tray_->hide();
    }
    shown_ = false;
}

void TrayMenu::enableItem(int position, bool enabled) {
    item(position)->setEnabled(enabled);
}

void TrayMenu::checkItem(int position, bool checked) {
    QAction* action = item(position);
    action->setCheckable(true);
    action->setChecked(checked);
}

void TrayMenu::setItemText(int position, const QString& text) {
    item(position)->setText(text);
}

bool TrayMenu::itemEnabled(int position) const {
    return item(position)->isEnabled();
}

bool TrayMenu::itemChecked(int position) const {
    return item(position)->isChecked();
}

QString TrayMenu::itemText(int position) const {
    return item(position)->text();
}

int TrayMenu::itemCommand(int position) const {
    return item(position)->data().toInt();
}

void TrayMenu::setInformation(const QString& text) {
    enableItem(kInformationItem, true);
    setItemText(kInformationItem, text);
    enableItem(kInformationItem, false);
}

void TrayMenu::choose(int command) {
    if (commandChosen) {
        commandChosen(command);
    }
}

} // namespace opswindow
