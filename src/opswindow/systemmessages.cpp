/*
 * Carries out the front-end's message calls with Qt widgets, each shown modally over the owner
 * widget held by the object. System message boxes map the front-end's icon and button kinds onto
 * QMessageBox and map the pressed button back to the front-end's ID codes. Skinned messages become
 * either the agreement text dialog or an information box. The licence and plain text share one
 * read-only text dialog helper.
 */
#include "opswindow/systemmessages.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/winpath.h"

namespace opswindow {

namespace {

// Any icon kind besides the four listed shows no icon.
QMessageBox::Icon iconOf(frontend::BoxIcon icon) {
    switch (icon) {
    case frontend::BoxIcon::Information:
        return QMessageBox::Information;
    case frontend::BoxIcon::Warning:
        return QMessageBox::Warning;
    case frontend::BoxIcon::Error:
        return QMessageBox::Critical;
    case frontend::BoxIcon::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

// The licence the FreeDOS files come under, from the system's own copy.
QString licenceText() {
    // Read whole as UTF-8 when the system has it; otherwise the short notice below fills the same
    // dialog.
    QFile file(QStringLiteral("/usr/share/common-licenses/GPL-2"));
    if (file.open(QIODevice::ReadOnly)) {
        return QString::fromUtf8(file.readAll());
    }
    return QStringLiteral("FreeDOS is free software under the GNU General Public License, "
                          "version 2. The licence text is at "
                          "https://www.gnu.org/licenses/old-licenses/gpl-2.0.html");
}

// The read-only text dialog: the text whole, and either an OK button or the agreement buttons.
int textDialog(QWidget* owner, const QString& caption, const QString& text, bool agreement) {
    // The widgets created below take the dialog as parent, so they go with it when it leaves scope
    // after exec.
    QDialog dialog(owner);
    dialog.setWindowTitle(caption);
    dialog.resize(560, 480);
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QPlainTextEdit(text, &dialog);
    view->setReadOnly(true);
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(&dialog);
    if (agreement) {
        // The roles make these buttons emit accepted or rejected, which the connects below turn
        // into the exec result; closing the window counts as a rejection.
        buttons->addButton(QStringLiteral("I Agree"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("I do not Agree"), QDialogButtonBox::RejectRole);
    } else {
        buttons->addButton(QDialogButtonBox::Ok);
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog.exec();
}

} // namespace

int SystemMessages::messageBox(const frontend::SystemMessage& message) {
    QMessageBox box(iconOf(message.icon), QString::fromStdString(message.caption),
                    QString::fromStdString(message.text), QMessageBox::NoButton, owner_);
    switch (message.buttons) {
    case frontend::BoxButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case frontend::BoxButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case frontend::BoxButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case frontend::BoxButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case frontend::BoxButtons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    }
    // Ok, and any result not listed here, is reported as IDOK.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return frontend::IDYES;
    case QMessageBox::No:
        return frontend::IDNO;
    case QMessageBox::Retry:
        return frontend::IDRETRY;
    case QMessageBox::Cancel:
        return frontend::IDCANCEL;
    default:
        return frontend::IDOK;
    }
}

// Only the first text is trimmed; the second is appended as given after a blank line, so " Done "
// and "Eject now" show as "Done", an empty line, then "Eject now".
int SystemMessages::showMessage(const frontend::SkinnedMessage& message) {
    QString text = QString::fromStdString(message.text).trimmed();
    if (!message.secondText.empty()) {
        text += QStringLiteral("\n\n") + QString::fromStdString(message.secondText);
    }
    if (message.agreement) {
        return textDialog(owner_, QStringLiteral("Zentrik"), text, true) == QDialog::Accepted
                   ? frontend::IDOK
                   : frontend::IDCANCEL;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Zentrik"), text,
                    message.singleButton ? QMessageBox::Ok : QMessageBox::Yes | QMessageBox::No,
                    owner_);
    const int answer = box.exec();
    // With Yes/No buttons, No maps to IDCANCEL; Yes, OK and any other result map to IDOK.
    return answer == QMessageBox::No ? frontend::IDCANCEL : frontend::IDOK;
}

void SystemMessages::showTextDialog(const std::string& caption, const std::string& text) {
    textDialog(owner_, QString::fromStdString(caption), QString::fromStdString(text), false);
}

// True only for I Agree.
bool SystemMessages::acceptFreeDosLicence() {
    return textDialog(owner_, QStringLiteral("Zentrik - GNU General Public License"), licenceText(),
                      true) == QDialog::Accepted;
}

bool SystemMessages::browseForFolder(const std::string& title, std::string& folder) {
    const QString chosen = QFileDialog::getExistingDirectory(owner_, QString::fromStdString(title));
    // A cancelled browser returns false and leaves folder untouched. A chosen folder that
    // windowsPathOf turns into an empty string also returns false, but folder has then been
    // overwritten.
    if (chosen.isEmpty()) {
        return false;
    }
    folder = platform::windowsPathOf(chosen.toStdString());
    return !folder.empty();
}

} // namespace opswindow
