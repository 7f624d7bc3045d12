/*
 * Fills the operation forms from passwords gathered before the run, without asking for them while
 * the forms are open. readPasswords collects one entry per prompt, either as lines of standard
 * input or from the controlling terminal with echo off. The caller stores them in `passwords`, and
 * each ask method takes them front to back through next(). The order of the prompts must therefore
 * match the order in which the forms use them: one for login; old, new and confirmation for a
 * password change; password and confirmation for a sizing with a secure size. A refused check sets
 * inputRefused_ and returns false, and showMessage answers the empty-password question itself.
 */
#include "cli/operationfrontend.h"

#include <fcntl.h>
#include <iostream>
#include <termios.h>
#include <unistd.h>

#include "operations/secret.h"
#include "resources/strings.h"

namespace cli {

namespace {

// One line from the terminal with echo off; false when there is no terminal or it ended.
bool readHidden(int tty, const std::string& prompt, std::string& line) {
    // The prompt is written to the terminal descriptor, not to standard output, so it still shows
    // when output is redirected; a failed write ends the read as if the terminal were gone.
    if (::write(tty, prompt.data(), prompt.size()) < 0) {
        return false;
    }
    termios saved{};
    // When tcgetattr fails the descriptor is not a terminal, and the line is read without touching
    // echo settings.
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        // Only ECHO is cleared, so line editing stays on and reads return once Enter is pressed;
        // TCSAFLUSH also drops input typed ahead.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    line.clear();
    char c = 0;
    // Stays true unless a newline arrives, so end of file or a read error in mid-line fails the
    // call even when characters were gathered.
    bool ended = true;
    while (::read(tty, &c, 1) == 1) {
        if (c == '\n') {
            ended = false;
            break;
        }
        line += c;
    }
    if (isTerminal) {
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    }
    (void)!::write(tty, "\n", 1);
    return !ended;
}

} // namespace

std::optional<std::deque<std::string>>
readPasswords(bool fromStdin, const std::deque<std::string>& prompts, std::string& error) {
    std::deque<std::string> out;
    if (fromStdin) {
        for (std::size_t i = 0; i < prompts.size(); ++i) {
            std::string line;
            // Each prompt takes exactly one line, and any further lines are left unread; the
            // prompt text itself is not shown in this mode.
            if (!std::getline(std::cin, line)) {
                error = "standard input ended before all " + std::to_string(prompts.size()) +
                        " password lines were read";
                return std::nullopt;
            }
            // One trailing carriage return is dropped, so input with CRLF line ends gives the same
            // password as LF input.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            out.push_back(std::move(line));
        }
        return out;
    }
    // The controlling terminal is opened directly, so passwords come from the keyboard even when
    // standard input is a pipe; O_CLOEXEC keeps the descriptor out of child processes.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) {
        error = "there is no terminal to read the password from (use --password-stdin)";
        return std::nullopt;
    }
    for (const std::string& prompt : prompts) {
        std::string line;
        if (!readHidden(tty, prompt + ": ", line)) {
            ::close(tty);
            error = "the terminal ended before the password was given";
            return std::nullopt;
        }
        out.push_back(std::move(line));
    }
    ::close(tty);
    return out;
}

OperationFrontEnd::OperationFrontEnd(bool yes, std::istream& in, std::ostream& out,
                                     std::ostream& err)
    : TerminalFrontEnd(yes, in, out, err) {}

std::string OperationFrontEnd::next() {
    // Running out yields an empty string rather than an error, so a form that wants more passwords
    // than were read gets empty entries and its check decides.
    if (passwords.empty()) {
        return {};
    }
    std::string value = std::move(passwords.front());
    passwords.pop_front();
    return value;
}

bool OperationFrontEnd::askLogin(frontend::LoginForm& form,
                                 const frontend::FormCheck<frontend::LoginForm>& accept) {
    form.password = next();
    if (!accept(form)) {
        operations::wipe(form.password);
        inputRefused_ = true;
        return false;
    }
    return true;
}

bool OperationFrontEnd::askChangePassword(
    frontend::ChangePasswordForm& form,
    const frontend::FormCheck<frontend::ChangePasswordForm>& accept) {
    form.oldPassword = next();
    form.newPassword = next();
    form.confirmation = next();
    // Without --hint the stored hint is put back, so the password change leaves the drive's hint
    // as it was.
    form.newHint = hintGiven ? hint : form.storedHint;
    if (!accept(form)) {
        inputRefused_ = true;
        return false;
    }
    return true;
}

int OperationFrontEnd::showMessage(const frontend::SkinnedMessage& message) {
    // 470: the question an empty password asks ("No Password is entered !").
    if (!message.singleButton && message.text == resources::loadString(470)) {
        return emptyPasswordAccepted ? frontend::IDOK : frontend::IDCANCEL;
    }
    return TerminalFrontEnd::showMessage(message);
}

bool OperationFrontEnd::askSizes(frontend::SizingForm& form,
                                 const frontend::FormCheck<frontend::SizingForm>& accept) {
    form.secureMb = secureMb;
    // With a secure size of 0 no passwords are taken from the queue, and the password,
    // confirmation and hint fields stay as the caller filled them.
    if (secureMb != 0) {
        form.password = next();
        form.confirmation = next();
        form.hint = hint;
    }
    if (!accept(form)) {
        inputRefused_ = true;
        return false;
    }
    return true;
}

} // namespace cli
