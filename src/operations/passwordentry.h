#pragma once
// Password and hint entry: the character rules every field follows, the checks of the main
// window's password forms, and the Login and ChangePassword blocks built from what was typed.
//
// A password is 1 to 8 ASCII letters or digits (empty only after the user confirms it); a hint
// is 0 to 40 characters of any kind. Fields are read at most 40 characters long.
#include <optional>
#include <string>
#include <string_view>

#include "device/controlblock.h"
#include "frontend/frontend.h"

namespace operations {

// How a field's characters are checked.
enum EntryCheck : int {
    kCheckNone = 0,
    kCheckDigits = 2,
    kCheckLettersAndDigits = 3, // any value but 0 and 2 checks this way
};

enum class EntryFault { None, IllegalCharacter, NotInteger };

inline constexpr std::size_t kEntryLimit = 40;

// The first offending character decides: one that is neither an ASCII letter nor a digit is
// illegal; in digits-only mode a letter is "not an integer". An empty text passes.
EntryFault checkCharacters(std::string_view text, int mode);

// Reads a field of the tabbed dialog: at most 40 characters, or nothing after the skinned
// message "<label>  contains ILLEGAL_CHARACTER" / "<label>  MUST be an INTEGER NUMBER".
std::optional<std::string> ReadEntry(frontend::FrontEnd& ui, std::string_view field,
                                     std::string_view label, int mode);

// The same check on a text already taken from a form; the message is a warning box without a
// caption. True when the text passes.
bool CheckEntry(frontend::FrontEnd& ui, std::string_view text, std::string_view label, int mode);

// ---- The tabbed dialog's panels. Each returns 0, or -1 after a refusing message. ----
int buildLoginBlockFromPanel(frontend::FrontEnd& ui, const frontend::PanelValues& panel,
                             device::ControlBlock& block);
int buildChangePasswordBlockFromPanel(frontend::FrontEnd& ui, const frontend::PanelValues& panel,
                                      device::ControlBlock& block);
// "N0 Password Entered, Continue ? "; true on Yes.
bool confirmEmptyPasswordInPanel(frontend::FrontEnd& ui);
// "Please ensure the 2 Password entry are equal"; compares the first 8 bytes only, as the
// block carries no more.
bool panelPasswordsEqual(frontend::FrontEnd& ui, std::string_view password,
                         std::string_view confirmation);

// ---- The main window's forms: what their OK button checks. False keeps the form open. ----
bool acceptLoginForm(frontend::FrontEnd& ui, frontend::LoginForm& form);
bool acceptChangePasswordForm(frontend::FrontEnd& ui, frontend::ChangePasswordForm& form);
// The password part of the sizing form (only while the secure size is not 0).
bool acceptSizingPasswords(frontend::FrontEnd& ui, frontend::SizingForm& form);

// Question 470/471 of the main window; true on the first button.
bool confirmEmptyPassword(frontend::FrontEnd& ui);

// Labels of the main window's checks (string table).
inline constexpr int kLabelPassword = 522;
inline constexpr int kLabelNewPassword = 523;
inline constexpr int kLabelNewPasswordConfirm = 524;

} // namespace operations
