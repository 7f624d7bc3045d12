#pragma once
// The one way the layers below the windows talk to the user. MainWindow, OperationsDialog,
// zentrikctl and the tests each implement it; nothing here knows how it is drawn.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace frontend {

// Results of messages and questions, as the dialogs return them.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The skinned message dialog: one text (or two, the first drawn in red), a title picture and an
// icon picture by bitmap number (0 keeps the dialog's own), one or two buttons.
struct SkinnedMessage {
    std::string text;
    std::string secondText; // non-empty: the two-text variant
    int titleBitmap = 0;
    int iconBitmap = 0;
    bool singleButton = true;
    bool focusSecond = false;
    // A picture drawn in place of the text (the "volume in use" picture message); the text
    // then says the same in words for front-ends without artwork. 0: none.
    int pictureBitmap = 0;
    // The notice closes itself after a few seconds (shown after an eject).
    bool closesItself = false;
    // The text dialog in agreement mode: `text` is the agreement, shown whole with agree and
    // decline buttons (IDOK is agree). A front-end without such a dialog shows it as a
    // two-button message.
    bool agreement = false;
};

// The system-style message box with caption and icon kind.
enum class BoxIcon { None, Information, Warning, Error, Question };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

struct SystemMessage {
    std::string text;
    std::string caption;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
};

// Progress of a long step. fraction is 0..1, or negative when it is not known.
struct Progress {
    std::string what;
    double fraction = -1.0;
    std::uint32_t elapsedSeconds = 0;
    std::uint32_t expectedSeconds = 0; // 0: no estimate
};

// Password forms. Texts are what the user typed; storedHint is what the hint button shows.
struct LoginForm {
    std::string password;
    std::string storedHint;
};
struct ChangePasswordForm {
    std::string oldPassword;
    std::string newPassword;
    std::string confirmation;
    std::string newHint;
    std::string storedHint;
};
// The sizing form: the disk's whole size is fixed, the secure size is chosen; the password
// fields count only while the secure size is not 0.
struct SizingForm {
    std::uint32_t totalMb = 0;
    std::uint32_t secureMb = 0;
    std::string password;
    std::string confirmation;
    std::string hint;
};
template <class Form> using FormCheck = std::function<bool(Form&)>;

// The fields of the tabbed dialog's panels: login (password), change password (old, new,
// confirmation, hint) and resize (slider position, password, confirmation, hint).
struct PanelValues {
    std::string password;
    std::string oldPassword;
    std::string newPassword;
    std::string confirmation;
    std::string hint;
    int sliderPosition = 0;
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Returns IDOK for the first (or single) button, IDCANCEL for the second.
    virtual int showMessage(const SkinnedMessage& message) = 0;
    // Returns the IDxxx of the button chosen.
    virtual int messageBox(const SystemMessage& message) = 0;
    // Long work reports here; a front-end may ignore it.
    virtual void progress(const Progress&) {}
    // Files the copy after a run could not put on the drive (drive paths). The run's outcome
    // does not change; a front-end may say so or stay silent, as the windows do.
    virtual void filesNotCopied(const std::vector<std::string>& /*paths*/) {}

    // ---- What the drive operations ask of the user and tell the window. ----
    // The pop-up forms below run until `accept` takes what was typed (it may empty fields or
    // correct sizes and show its own messages first; false keeps the form open). They return
    // false when the user cancelled. A front-end without such forms cancels.
    virtual bool askLogin(LoginForm&, const FormCheck<LoginForm>&) { return false; }
    virtual bool askChangePassword(ChangePasswordForm&, const FormCheck<ChangePasswordForm>&) {
        return false;
    }
    virtual bool askSizes(SizingForm&, const FormCheck<SizingForm>&) { return false; }
    // The read-only text dialog in its information mode (only an OK button), e.g. the drive
    // information report.
    virtual void showTextDialog(const std::string& /*caption*/, const std::string& /*text*/) {}
    // The licence (GNU GPL version 2) the FreeDOS files come under, shown before they are put
    // on a drive; true when the user accepted it.
    virtual bool acceptFreeDosLicence() { return false; }
    // The system's folder browser; false when cancelled or nothing on the file system chosen.
    virtual bool browseForFolder(const std::string& /*title*/, std::string& /*folder*/) {
        return false;
    }
    // The tabbed dialog's open panel, as it stands when "Proceed" is pressed.
    virtual PanelValues panelValues() { return {}; }
    // The tabbed dialog's information text ("Please WAIT...", the outcome of a run).
    virtual void showInformation(const std::string&) {}
    // Window state around a run: busy picture while it runs, change watcher stopped and
    // started, the operation panel closed after a success, icon, tip and menus refreshed after
    // the drive state was read back, and the window disabled after the drive stopped answering.
    virtual void operationBusy(bool) {}
    virtual void watcherRunning(bool) {}
    virtual void closeOperationPanel() {}
    virtual void driveStateChanged(bool /*capacityToo*/) {}
    virtual void driveNoResponse(int /*step*/) {}
};

} // namespace frontend
