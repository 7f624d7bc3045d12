#pragma once
// A recording front-end that also fills the operation forms from a script: each form takes the
// next scripted entry, as if typed, until its check accepts one; with the script used up the
// form is cancelled. Window notices (information text, no-response, text dialog) are kept.
#include <deque>
#include <string>
#include <vector>

#include "frontend/recordingfrontend.h"

namespace testsupport {

class ScriptedFrontEnd : public frontend::RecordingFrontEnd {
public:
    struct Sizes {
        std::uint32_t secureMb = 0;
        std::string password;
        std::string confirmation;
        std::string hint;
    };

    std::deque<frontend::LoginForm> logins;
    std::deque<frontend::ChangePasswordForm> changes;
    std::deque<Sizes> sizes;
    frontend::PanelValues panel;
    bool licenceAccepted = true;
    std::string browsedFolder; // empty: the folder browser is cancelled

    // What the forms showed when they were accepted (sizes as corrected by the check).
    std::vector<frontend::SizingForm> acceptedSizes;
    std::vector<std::string> storedHintsShown;
    std::vector<std::string> information;
    std::vector<int> noResponseSteps;
    std::vector<std::string> textDialogs;
    int panelsClosed = 0;

    bool askLogin(frontend::LoginForm& form,
                  const frontend::FormCheck<frontend::LoginForm>& accept) override;
    bool
    askChangePassword(frontend::ChangePasswordForm& form,
                      const frontend::FormCheck<frontend::ChangePasswordForm>& accept) override;
    bool askSizes(frontend::SizingForm& form,
                  const frontend::FormCheck<frontend::SizingForm>& accept) override;
    frontend::PanelValues panelValues() override { return panel; }
    void showInformation(const std::string& text) override { information.push_back(text); }
    void closeOperationPanel() override { ++panelsClosed; }
    void driveNoResponse(int step) override { noResponseSteps.push_back(step); }
    void showTextDialog(const std::string&, const std::string& text) override {
        textDialogs.push_back(text);
    }
    bool acceptFreeDosLicence() override { return licenceAccepted; }
    bool browseForFolder(const std::string&, std::string& folder) override;
};

} // namespace testsupport
