#pragma once
// The terminal front-end of an operation run: the password, change-password and sizing forms
// are filled from what the command line gave (passwords read beforehand, sizes and hint from
// options). A form whose entries its check refuses is not asked again: the command ends as bad
// input.
#include <deque>
#include <iosfwd>
#include <optional>
#include <string>

#include "cli/terminalfrontend.h"

namespace cli {

// The passwords of one command, read before the drive is touched: one per line from standard
// input with --password-stdin, else from the terminal without echo. Empty when none could be
// read (no terminal, input ended); the reason is then in `error`.
std::optional<std::deque<std::string>>
readPasswords(bool fromStdin, const std::deque<std::string>& prompts, std::string& error);

class OperationFrontEnd : public TerminalFrontEnd {
public:
    OperationFrontEnd(bool yes, std::istream& in, std::ostream& out, std::ostream& err);

    std::deque<std::string> passwords; // taken in order by the forms
    std::uint32_t secureMb = 0;
    std::string hint;       // in the drive's character set
    bool hintGiven = false; // --hint was given; else a password change keeps the stored hint
    // --empty-password: the one answer to the "no password" question; --yes is not.
    bool emptyPasswordAccepted = false;

    // True when a form's check refused what was given.
    bool inputRefused() const { return inputRefused_; }

    bool askLogin(frontend::LoginForm& form,
                  const frontend::FormCheck<frontend::LoginForm>& accept) override;
    bool
    askChangePassword(frontend::ChangePasswordForm& form,
                      const frontend::FormCheck<frontend::ChangePasswordForm>& accept) override;
    bool askSizes(frontend::SizingForm& form,
                  const frontend::FormCheck<frontend::SizingForm>& accept) override;
    int showMessage(const frontend::SkinnedMessage& message) override;

private:
    std::string next();
    bool inputRefused_ = false;
};

} // namespace cli
