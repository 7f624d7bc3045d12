/*
 * Implements the Qt front-end: each request from the layers below becomes one of the program's
 * modal dialogs, parented by dialogParent. runOperation wraps a drive run in an OperationRun, and
 * the run's progress panel receives the reports. Message requests are routed by their flags in a
 * fixed order: agreement, picture, self-closing notice, two texts, and otherwise the plain skinned
 * message. Small helpers translate system message boxes to and from Qt's icons and buttons. run_
 * is set only while runOperation is on the stack, so progress and progressPanel do nothing outside
 * a run.
 */
#include "skin/qtfrontend.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/winpath.h"
#include "skin/cfxmessage2dialog.h"
#include "skin/cfxmessagedialog.h"
#include "skin/changepassworddialog.h"
#include "skin/gpldialog.h"
#include "skin/logindialog.h"
#include "skin/noticedialog.h"
#include "skin/operationrun.h"
#include "skin/picturemessagedialog.h"
#include "skin/progresspanel.h"
#include "skin/sizingdialog.h"
#include "skin/textdialog.h"
#include "skin/uithreadfrontend.h"

namespace skin {

namespace {

// Every message text goes through labelText, so the program's "\r\n" and "\n\r" breaks show as the
// labels expect.
QString text(const std::string& value) {
    return labelText(QString::fromStdString(value));
}

// BoxIcon::None, and any value not listed, falls through to NoIcon.
QMessageBox::Icon boxIcon(frontend::BoxIcon icon) {
    switch (icon) {
    case frontend::BoxIcon::Information:
        return QMessageBox::Information;
    case frontend::BoxIcon::Warning:
        return QMessageBox::Warning;
    case frontend::BoxIcon::Error:
        return QMessageBox::Critical;
    case frontend::BoxIcon::Question:
        return QMessageBox::Question;
    case frontend::BoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A value outside the listed set gives a lone OK button.
QMessageBox::StandardButtons boxButtons(frontend::BoxButtons buttons) {
    switch (buttons) {
    case frontend::BoxButtons::Ok:
        return QMessageBox::Ok;
    case frontend::BoxButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case frontend::BoxButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case frontend::BoxButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case frontend::BoxButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// Cancel and any other value answer IDCANCEL.
int boxAnswer(int button) {
    switch (button) {
    case QMessageBox::Ok:
        return frontend::IDOK;
    case QMessageBox::Yes:
        return frontend::IDYES;
    case QMessageBox::No:
        return frontend::IDNO;
    case QMessageBox::Retry:
        return frontend::IDRETRY;
    default:
        return frontend::IDCANCEL;
    }
}

} // namespace

// threadSafe_ wraps this object and is made here, so threadSafe() works from construction on.
QtFrontEnd::QtFrontEnd(QWidget* owner)
    : owner_(owner), threadSafe_(std::make_unique<UiThreadFrontEnd>(*this)) {}

QtFrontEnd::~QtFrontEnd() = default;

frontend::FrontEnd& QtFrontEnd::threadSafe() {
    return *threadSafe_;
}

QWidget* QtFrontEnd::dialogParent() const {
    // A question asked by a form's check belongs on top of that form.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return owner_;
}

int QtFrontEnd::runOperation(const std::function<int(frontend::FrontEnd&)>& work) {
    // A second run while one is going on, for example one started from a dialog the first run
    // opened, is refused without running anything.
    if (running_) {
        return kRunRefused;
    }
    running_ = true;
    // run lives on this stack frame, so run_ must be reset before returning; reports that arrive
    // after that are dropped by the null check in progress.
    OperationRun run(owner_, progressDelayMs_);
    run_ = &run;
    // The work gets the thread-safe front-end, not this one, because it runs on the worker thread;
    // exec returns the work's result.
    const int result = run.exec([this, &work] { return work(*threadSafe_); });
    run_ = nullptr;
    running_ = false;
    return result;
}

QWidget* QtFrontEnd::progressPanel() const {
    return run_ ? run_->panel() : nullptr;
}

void QtFrontEnd::progress(const frontend::Progress& report) {
    if (run_) {
        run_->report(report);
    }
}

int QtFrontEnd::showMessage(const frontend::SkinnedMessage& message) {
    QWidget* parent = dialogParent();
    // The order matters: when a message sets several flags, the first matching dialog takes it, so
    // an agreement wins over a picture and a picture over a self-closing notice.
    if (message.agreement) {
        TextDialog dialog(parent);
        dialog.setAgreementMode();
        // DoModal returning 1, the first button, maps to IDOK; any other ending, including 2 from
        // the close button, maps to IDCANCEL.
        return dialog.DoModal() == 1 ? frontend::IDOK : frontend::IDCANCEL;
    }
    if (message.pictureBitmap != 0) {
        // The picture dialog uses the text only as a fallback, and it answers IDOK however it
        // closes.
        PictureMessageDialog dialog(parent);
        dialog.setFallbackText(text(message.text));
        dialog.DoModal();
        return frontend::IDOK;
    }
    if (message.closesItself) {
        NoticeDialog dialog(parent);
        // An empty text leaves the notice's own text in place.
        if (!message.text.empty()) {
            dialog.SetText(text(message.text));
        }
        dialog.DoModal();
        return frontend::IDOK;
    }
    // A second text selects the two-text dialog; otherwise the single-text dialog below takes the
    // same title, icon, button and focus settings.
    if (!message.secondText.empty()) {
        CFxMessage2Dialog dialog(parent);
        dialog.SetText(text(message.text), text(message.secondText));
        dialog.SetTitleBitmap(message.titleBitmap);
        dialog.SetIconBitmap(message.iconBitmap);
        if (message.singleButton) {
            dialog.SetSingleButton();
        }
        if (message.focusSecond) {
            dialog.SetFocusSecond();
        }
        return dialog.DoModal() == 1 ? frontend::IDOK : frontend::IDCANCEL;
    }
    CFxMessageDialog dialog(parent);
    dialog.SetText(text(message.text));
    dialog.SetTitleBitmap(message.titleBitmap);
    dialog.SetIconBitmap(message.iconBitmap);
    if (message.singleButton) {
        dialog.SetSingleButton();
    }
    if (message.focusSecond) {
        dialog.SetFocusSecond();
    }
    return dialog.DoModal() == 1 ? frontend::IDOK : frontend::IDCANCEL;
}

int QtFrontEnd::messageBox(const frontend::SystemMessage& message) {
    QMessageBox box(boxIcon(message.icon), QString::fromStdString(message.caption),
                    text(message.text), boxButtons(message.buttons), dialogParent());
    return boxAnswer(box.exec());
}

bool QtFrontEnd::askLogin(frontend::LoginForm& form,
                          const frontend::FormCheck<frontend::LoginForm>& accept) {
    LoginDialog dialog(dialogParent(), form, accept);
    // The form's check runs inside the dialog, so the answer is true only when the dialog ended
    // with result 1.
    return dialog.exec() == 1;
}

bool QtFrontEnd::askChangePassword(
    frontend::ChangePasswordForm& form,
    const frontend::FormCheck<frontend::ChangePasswordForm>& accept) {
    ChangePasswordDialog dialog(dialogParent(), form, accept);
    return dialog.exec() == 1;
}

bool QtFrontEnd::askSizes(frontend::SizingForm& form,
                          const frontend::FormCheck<frontend::SizingForm>& accept) {
    SizingDialog dialog(dialogParent(), form, accept);
    return dialog.exec() == 1;
}

void QtFrontEnd::showTextDialog(const std::string& /*caption*/, const std::string& information) {
    // The information mode has its own caption, whatever the caller names.
    TextDialog dialog(dialogParent());
    dialog.setInformationText(QString::fromStdString(information));
    dialog.DoModal();
}

bool QtFrontEnd::acceptFreeDosLicence() {
    GplDialog dialog(dialogParent());
    return dialog.DoModal() == 1;
}

bool QtFrontEnd::browseForFolder(const std::string& title, std::string& folder) {
    // The caller's folder is a Windows path and is turned into a host path to start the chooser
    // there; with an empty folder the chooser picks its own start.
    const std::string start = folder.empty() ? std::string() : platform::hostPathOf(folder);
    const QString chosen = QFileDialog::getExistingDirectory(
        dialogParent(), QString::fromStdString(title), QString::fromStdString(start));
    // An empty result means no folder was chosen, and folder is left unchanged.
    if (chosen.isEmpty()) {
        return false;
    }
    // The layers below name files by their Windows paths.
    const std::string windowsPath = platform::windowsPathOf(chosen.toStdString());
    // A chosen folder that has no Windows path counts as no choice, and folder keeps its old
    // value.
    if (windowsPath.empty()) {
        return false;
    }
    folder = windowsPath;
    return true;
}

} // namespace skin
