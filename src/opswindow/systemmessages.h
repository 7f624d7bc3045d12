#pragma once
// The messages of the operations dialog as the desktop shows them: system message boxes with
// the dialog's captions and icons, the FreeDOS licence with "I Agree" and "I do not Agree", the
// folder browser and the read-only text dialog.
#include "frontend/frontend.h"

class QWidget;

namespace opswindow {

class SystemMessages : public frontend::FrontEnd {
public:
    explicit SystemMessages(QWidget* owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }

    int showMessage(const frontend::SkinnedMessage& message) override;
    int messageBox(const frontend::SystemMessage& message) override;
    void showTextDialog(const std::string& caption, const std::string& text) override;
    bool acceptFreeDosLicence() override;
    bool browseForFolder(const std::string& title, std::string& folder) override;

private:
    QWidget* owner_;
};

} // namespace opswindow
