// The operations dialog's keyboard: Esc is swallowed, Enter is swallowed and acts only inside a
// panel, and Tab moves the focus along the dialog's own order.
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>

#include "opswindow/operationsdialog.h"

namespace opswindow {

using operations::Operation;

// Rebuilds the device box when it gets focus while the target is ejected. It then handles key
// presses only for this dialog and its children. Every other event goes to the base filter.
bool OperationsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == deviceBox_ && event->type() == QEvent::FocusIn && state_.ejected) {
        refillDeviceBox();
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return QDialog::eventFilter(watched, event);
    }
    auto* target = static_cast<QWidget*>(watched);
    // A key aimed at a widget outside this dialog is left unhandled (false), so other windows keep
    // their keys.
    if (target != this && !isAncestorOf(target)) {
        return false;
    }
    return handleKey(target, static_cast<QKeyEvent*>(event));
}

// Esc is taken and does nothing. Enter is always taken, so it never reaches the focused widget,
// and it acts through enterIn only while a panel is open.
bool OperationsDialog::handleKey(QWidget* target, QKeyEvent* key) {
    switch (key->key()) {
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (panel_ != 0) {
            enterIn(target);
        }
        return true;
    case Qt::Key_Tab:
        // Tab with Shift, Ctrl or Alt is left to Qt's own focus handling; only a plain Tab follows
        // this dialog's order.
        if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
            return false;
        }
        return tabFrom(target);
    default:
        return false;
    }
}

bool OperationsDialog::focusTo(QWidget* widget) {
    // A null target returns false, so the Tab is not taken and Qt's own focus handling applies.
    if (widget == nullptr) {
        return false;
    }
    widget->setFocus(Qt::TabFocusReason);
    return true;
}

// The first field of the login, change-password or resize panel; null for the other panels.
QWidget* OperationsDialog::panelFirstField() const {
    switch (panel_) {
    case static_cast<int>(Operation::Login):
    case static_cast<int>(Operation::ChangePassword):
        return password_;
    case static_cast<int>(Operation::Resize):
        return slider_;
    default:
        return nullptr;
    }
}

// Walks a fixed chain: device box, tab bar, the current tab's usable buttons, the open panel's
// fields, Proceed, Exit, and back to the device box (or the tab bar when the box is disabled). Any
// widget not in the chain returns false.
bool OperationsDialog::tabFrom(QWidget* from) {
    auto usable = [](QWidget* widget) {
        return widget != nullptr && widget->isVisible() && widget->isEnabled();
    };
    QWidget* exit = control(kExit);
    // Proceed counts only while it is shown, which is from openPanel until ClosePanel; otherwise
    // the chain goes to Exit.
    QWidget* proceedOrExit = proceed_->isVisible() ? static_cast<QWidget*>(proceed_) : exit;
    if (from == deviceBox_) {
        return focusTo(tabs_);
    }
    if (from == exit) {
        return focusTo(deviceBox_->isEnabled() ? static_cast<QWidget*>(deviceBox_) : tabs_);
    }
    if (from == proceed_) {
        return focusTo(exit);
    }
    if (from == tabs_) {
        // Index 0 leads to Write Protect; any other index leads to Format.
        return focusTo(control(tabs_->currentIndex() == 0 ? kWriteProtect : kFormat));
    }
    if (from == control(kWriteProtect)) {
        // Goes to the first of Login, Change Password and Resize that is visible and enabled, or
        // else to Exit.
        for (int id : {kLogin, kChangePassword, kResize}) {
            if (usable(control(id))) {
                return focusTo(control(id));
            }
        }
        return focusTo(exit);
    }
    if (from == control(kLogin)) {
        return focusTo(control(kChangePassword));
    }
    if (from == control(kChangePassword)) {
        if (usable(control(kResize))) {
            return focusTo(control(kResize));
        }
        if (QWidget* first = panelFirstField()) {
            return focusTo(first);
        }
        return focusTo(panel_ != 0 ? exit : proceedOrExit);
    }
    if (from == control(kResize)) {
        QWidget* first = panelFirstField();
        return focusTo(first != nullptr ? first : exit);
    }
    // Format, Boot Disk and Factory Default follow in that order, skipping unusable ones. The last
    // one hands on to Proceed, or to Exit when Proceed is hidden.
    const int utilities[] = {kFormat, kBootDisk, kFactoryDefault};
    for (int i = 0; i < 3; ++i) {
        if (from != control(utilities[i])) {
            continue;
        }
        for (int next = i + 1; next < 3; ++next) {
            if (usable(control(utilities[next]))) {
                return focusTo(control(utilities[next]));
            }
        }
        return focusTo(proceedOrExit);
    }
    // Inside the panels.
    if (from == password_ && from != nullptr) {
        return focusTo(hintButton_);
    }
    if (from == hintButton_ && from != nullptr) {
        // In the login panel the hint button leads to Proceed; in the change-password panel it
        // leads to the new password.
        return focusTo(panel_ == static_cast<int>(Operation::Login)
                           ? static_cast<QWidget*>(proceed_)
                           : newPassword_);
    }
    if (from == newPassword_ && from != nullptr) {
        return focusTo(confirmation_);
    }
    if (from == confirmation_ && from != nullptr) {
        return focusTo(newHint_);
    }
    if (from == newHint_ && from != nullptr) {
        return focusTo(proceed_);
    }
    if (from == slider_) {
        // The resize password fields are disabled when the chosen size leaves them disabled (see
        // showSizes), and then Tab goes straight to Proceed.
        QWidget* password = control(kResizePassword);
        return focusTo(password->isEnabled() ? password : static_cast<QWidget*>(proceed_));
    }
    if (from == control(kResizePassword)) {
        return focusTo(control(kResizeConfirmation));
    }
    if (from == control(kResizeConfirmation)) {
        return focusTo(control(kResizeHint));
    }
    if (from == control(kResizeHint)) {
        return focusTo(proceed_);
    }
    return false;
}

// Enter inside a panel: runs the login, toggles the hint, or moves on as Tab does.
bool OperationsDialog::enterIn(QWidget* target) {
    if (target == nullptr) {
        return false;
    }
    const bool login = panel_ == static_cast<int>(Operation::Login);
    // In the login panel, Enter in the password field starts the login through proceedClicked. In
    // the change-password panel it only moves on to the hint button.
    if (target == password_) {
        if (login) {
            proceedClicked();
            return true;
        }
        return focusTo(hintButton_);
    }
    if (target == hintButton_) {
        // Shows or hides the stored hint, then puts the focus back in the password field.
        hintClicked();
        return focusTo(password_);
    }
    if (target == newPassword_ || target == confirmation_ || target == newHint_) {
        return tabFrom(target);
    }
    // Enter on any other widget, Proceed included, does nothing, because handleKey has already
    // taken it.
    return false;
}

} // namespace opswindow
