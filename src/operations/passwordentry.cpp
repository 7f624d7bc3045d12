/*
 * Checks what the user typed for passwords and hints, and turns the tabbed dialog's panel values
 * into control blocks. checkCharacters decides whether a text passes a mode, and ReadEntry and
 * CheckEntry add a refusing message to it. The panel builders read each field through ReadEntry,
 * ask about an empty password, then build the block. The main window's form checkers compare the
 * entries, ask about an empty password, then check characters and empty a refused field.
 */
#include "operations/passwordentry.h"

#include <algorithm>

#include "operations/secret.h"
#include "resources/strings.h"

namespace operations {

namespace {

using frontend::FrontEnd;

constexpr int kTextIllegal = 520;    // "contains ILLEGAL_CHARACTER"
constexpr int kTextNotInteger = 519; // "MUST be an INTEGER NUMBER"
constexpr int kTextNoPassword = 470;
constexpr int kTextAreYouSure = 471;
constexpr int kTextMismatch = 468;
constexpr int kTextMakeEqual = 469;
constexpr int kPasswordTitleBitmap = 375;

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// NotInteger has its own text; every other fault shares the illegal-character text.
std::string faultText(EntryFault fault) {
    return resources::loadString(fault == EntryFault::NotInteger ? kTextNotInteger : kTextIllegal);
}

std::string firstBytes(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, std::min(count, text.size())));
}

} // namespace

// Empty text and kCheckNone always pass. The first failing character decides the fault. In
// kCheckDigits a letter gives NotInteger and any other non-digit gives IllegalCharacter: "12a"
// gives NotInteger, "1-2" gives IllegalCharacter. Any other mode accepts ASCII letters and digits,
// so "ab!" gives IllegalCharacter.
EntryFault checkCharacters(std::string_view text, int mode) {
    if (mode == kCheckNone) {
        return EntryFault::None;
    }
    for (char c : text) {
        if (mode == kCheckDigits && isAsciiLetter(c)) {
            return EntryFault::NotInteger;
        }
        if (!isAsciiLetter(c) && !isAsciiDigit(c)) {
            return EntryFault::IllegalCharacter;
        }
    }
    return EntryFault::None;
}

std::optional<std::string> ReadEntry(FrontEnd& ui, std::string_view field, std::string_view label,
                                     int mode) {
    // Only the first kEntryLimit bytes are kept and checked, so text typed past the limit is
    // dropped without a message.
    std::string text = firstBytes(field, kEntryLimit);
    const EntryFault fault = checkCharacters(text, mode);
    if (fault == EntryFault::None) {
        return text;
    }
    // The refused copy is wiped before the message is shown, and the caller gets only nullopt.
    wipe(text);
    frontend::SkinnedMessage message;
    message.text = std::string(label) + "  " + faultText(fault);
    message.titleBitmap = 428;
    message.iconBitmap = 442;
    ui.showMessage(message);
    return std::nullopt;
}

// Unlike ReadEntry, checks the whole text without cutting it and answers with a warning system
// box.
bool CheckEntry(FrontEnd& ui, std::string_view text, std::string_view label, int mode) {
    const EntryFault fault = checkCharacters(text, mode);
    if (fault == EntryFault::None) {
        return true;
    }
    frontend::SystemMessage box;
    box.text = std::string(label) + "  " + faultText(fault);
    box.icon = frontend::BoxIcon::Warning;
    ui.messageBox(box);
    return false;
}

bool confirmEmptyPasswordInPanel(FrontEnd& ui) {
    frontend::SystemMessage box;
    box.text = "N0 Password Entered, Continue ? ";
    box.caption = "Zentrik - No Data entry Detected";
    box.icon = frontend::BoxIcon::Question;
    box.buttons = frontend::BoxButtons::YesNo;
    return ui.messageBox(box) == frontend::IDYES;
}

bool panelPasswordsEqual(FrontEnd& ui, std::string_view password, std::string_view confirmation) {
    std::uint8_t a[device::kPasswordBytes];
    std::uint8_t b[device::kPasswordBytes];
    // Both entries are compared as fixed kPasswordBytes fields filled by copyTextField, not as
    // strings. Both buffers are wiped before any message.
    device::copyTextField(password, a, sizeof a);
    device::copyTextField(confirmation, b, sizeof b);
    const bool equal = std::equal(std::begin(a), std::end(a), std::begin(b));
    wipeBytes(a, sizeof a);
    wipeBytes(b, sizeof b);
    if (!equal) {
        frontend::SystemMessage box;
        box.text = "Please ensure the 2 Password entry are equal";
        box.caption = "Zentrik - Password Error";
        box.icon = frontend::BoxIcon::Error;
        ui.messageBox(box);
    }
    return equal;
}

int buildLoginBlockFromPanel(FrontEnd& ui, const frontend::PanelValues& panel,
                             device::ControlBlock& block) {
    std::optional<std::string> password =
        ReadEntry(ui, panel.password, "Password", kCheckLettersAndDigits);
    if (!password) {
        return -1;
    }
    // The guard is set before the empty-password question, so a declined answer also returns
    // through it.
    WipeOnExit guard(*password);
    // An empty password passes the character check, so it goes on only when the user answers Yes.
    if (password->empty() && !confirmEmptyPasswordInPanel(ui)) {
        return -1;
    }
    device::buildLoginBlock(*password, block);
    return 0;
}

int buildChangePasswordBlockFromPanel(FrontEnd& ui, const frontend::PanelValues& panel,
                                      device::ControlBlock& block) {
    std::optional<std::string> oldPassword =
        ReadEntry(ui, panel.oldPassword, "Old Password", kCheckLettersAndDigits);
    if (!oldPassword) {
        return -1;
    }
    WipeOnExit guardOld(*oldPassword);
    std::optional<std::string> newPassword =
        ReadEntry(ui, panel.newPassword, "New Password", kCheckLettersAndDigits);
    if (!newPassword) {
        return -1;
    }
    WipeOnExit guardNew(*newPassword);
    std::optional<std::string> confirmation =
        ReadEntry(ui, panel.confirmation, "Confirm New Password", kCheckLettersAndDigits);
    if (!confirmation) {
        return -1;
    }
    WipeOnExit guardConfirm(*confirmation);
    // The passwords are compared before the hint is read and before the empty-password question.
    if (!panelPasswordsEqual(ui, *newPassword, *confirmation)) {
        return -1;
    }
    // kCheckNone never refuses, so the hint comes back as typed, cut to kEntryLimit bytes.
    std::optional<std::string> hint = ReadEntry(ui, panel.hint, "New Password Hint", kCheckNone);
    // Only an empty new password is asked about; an empty old password goes through.
    if (newPassword->empty() && !confirmEmptyPasswordInPanel(ui)) {
        return -1;
    }
    device::buildChangePasswordBlock(*oldPassword, *newPassword, hint.value_or(""), block);
    return 0;
}

bool confirmEmptyPassword(FrontEnd& ui) {
    frontend::SkinnedMessage question;
    question.text = resources::loadString(kTextNoPassword);
    question.secondText = resources::loadString(kTextAreYouSure);
    question.titleBitmap = kPasswordTitleBitmap;
    question.iconBitmap = 442;
    question.singleButton = false;
    // The question has two buttons, and only OK counts as going on.
    return ui.showMessage(question) == frontend::IDOK;
}

namespace {

void showMismatch(FrontEnd& ui) {
    frontend::SkinnedMessage message;
    message.text = resources::loadString(kTextMismatch);
    message.secondText = resources::loadString(kTextMakeEqual);
    message.titleBitmap = 428;
    message.iconBitmap = 442;
    ui.showMessage(message);
}

// CheckEntry on a form field; a refused field is emptied so the user types it again.
bool checkField(FrontEnd& ui, std::string& field, int label) {
    if (CheckEntry(ui, field, resources::loadString(label), kCheckLettersAndDigits)) {
        return true;
    }
    wipe(field);
    return false;
}

} // namespace

bool acceptLoginForm(FrontEnd& ui, frontend::LoginForm& form) {
    if (form.password.empty() && !confirmEmptyPassword(ui)) {
        return false;
    }
    return checkField(ui, form.password, kLabelPassword);
}

bool acceptChangePasswordForm(FrontEnd& ui, frontend::ChangePasswordForm& form) {
    // Whole strings are compared before any character check, so a mismatch is reported even when a
    // field also holds an illegal character.
    if (form.newPassword != form.confirmation) {
        showMismatch(ui);
        return false;
    }
    if (form.newPassword.empty() && !confirmEmptyPassword(ui)) {
        return false;
    }
    // The && stops at the first refused field, so only that field is emptied and only one warning
    // box is shown.
    return checkField(ui, form.oldPassword, kLabelPassword) &&
           checkField(ui, form.newPassword, kLabelNewPassword) &&
           checkField(ui, form.confirmation, kLabelNewPasswordConfirm);
}

bool acceptSizingPasswords(FrontEnd& ui, frontend::SizingForm& form) {
    // A zero secure size skips every password check and accepts the form.
    if (form.secureMb == 0) {
        return true;
    }
    if (form.password != form.confirmation) {
        showMismatch(ui);
        return false;
    }
    if (form.password.empty() && !confirmEmptyPassword(ui)) {
        return false;
    }
    return checkField(ui, form.password, kLabelPassword) &&
           checkField(ui, form.confirmation, kLabelNewPasswordConfirm);
}

} // namespace operations
