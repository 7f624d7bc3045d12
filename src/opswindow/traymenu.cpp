/*
 * Wraps the skin's tray dialog. The constructor builds the notification menu once from the string
 * resources; the other methods pass icon, tip, visibility and item-state calls on to the dialog by
 * menu position. Only the icon number is kept here; tip, texts and states are read back from the
 * dialog.
 */
#include "opswindow/traymenu.h"

#include "resources/strings.h"
#include "skin/traydialog.h"

namespace opswindow {

TrayMenu::TrayMenu(skin::TrayDialog& dialog) : dialog_(dialog) {
    // Each label is loaded from the string resources by number and read as Latin-1.
    auto text = [](int id) { return QString::fromLatin1(resources::loadString(id)); };
    // Entries with id 0 and no text are separators, so they take positions 2 and 8, which the item
    // positions in the header skip.
    dialog_.setMenu({
        {kInstall, text(525)},
        {kRunOnStartup, text(527)},
        {0, {}},
        {kWriteProtect, text(529)},
        {kLogoff, text(530)},
        {kEject, text(531)},
        {kExplorer, text(532)},
        {kExit, text(533)},
        {0, {}},
        {kInformation, text(535)},
        {kAbout, QStringLiteral("About Zentrik")},
    });
    dialog_.disableItem(kInformationItem);
}

void TrayMenu::setIcon(int number) {
    // The number is kept before it is handed on, so icon() returns it even when the dialog keeps
    // its previous picture.
    icon_ = number;
    dialog_.setIcon(number);
    dialog_.updateIcon();
}

void TrayMenu::setTip(const QString& tip) {
    dialog_.setTip(tip);
    dialog_.updateIcon();
}

QString TrayMenu::tip() const {
    return dialog_.tip();
}

void TrayMenu::showIcon() {
    dialog_.showIcon();
}

void TrayMenu::hideIcon() {
    dialog_.hideIcon();
}

bool TrayMenu::iconShown() const {
    return dialog_.iconShown;
}

void TrayMenu::enableItem(int position, bool enabled) {
    if (enabled) {
        dialog_.enableItem(position);
    } else {
        dialog_.disableItem(position);
    }
}

void TrayMenu::checkItem(int position, bool checked) {
    if (checked) {
        dialog_.checkItem(position);
    } else {
        dialog_.uncheckItem(position);
    }
}

void TrayMenu::setItemText(int position, const QString& text) {
    dialog_.setItemText(position, text);
}

bool TrayMenu::itemEnabled(int position) const {
    // A negative state is taken as no such item, which reads as disabled and unchecked.
    const int state = dialog_.itemState(position);
    return state >= 0 && (state & skin::TrayDialog::ItemGrayed) == 0;
}

bool TrayMenu::itemChecked(int position) const {
    const int state = dialog_.itemState(position);
    return state >= 0 && (state & skin::TrayDialog::ItemChecked) != 0;
}

QString TrayMenu::itemText(int position) const {
    return dialog_.itemText(position);
}

void TrayMenu::setInformation(const QString& text) {
    dialog_.enableItem(kInformationItem);
    dialog_.setItemText(kInformationItem, text);
    dialog_.disableItem(kInformationItem);
}

} // namespace opswindow
