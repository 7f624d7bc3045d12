/*
 * Answers the front-end's message calls on a terminal. Each message is printed, and any choice
 * between two buttons goes through ask, which maps the first choice to the affirmative result.
 */
#include "shell/consolefrontend.h"

#include <cctype>
#include <unistd.h>

namespace shell {

bool ConsoleFrontEnd::ask(const char* first, const char* second) {
    if (!in_ || !::isatty(::fileno(in_))) {
        std::fprintf(out_, "(%s: no terminal to ask)\n", second);
        return false;
    }
    std::fprintf(out_, "[%s / %s] ", first, second);
    std::fflush(out_);
    char line[64] = {};
    if (!std::fgets(line, sizeof line, in_))
        return false;
    // Only the first character is compared, ignoring case: "Y", "yes" or "yep" all pick the first
    // choice. An empty line or end of input gives the second.
    return std::tolower(static_cast<unsigned char>(line[0])) ==
           std::tolower(static_cast<unsigned char>(first[0]));
}

int ConsoleFrontEnd::showMessage(const frontend::SkinnedMessage& message) {
    std::fprintf(out_, "%s\n", message.text.c_str());
    if (!message.secondText.empty())
        std::fprintf(out_, "%s\n", message.secondText.c_str());
    // A single-button message needs no answer.
    if (message.singleButton)
        return frontend::IDOK;
    if (message.agreement)
        return ask("agree", "decline") ? frontend::IDOK : frontend::IDCANCEL;
    return ask("yes", "no") ? frontend::IDOK : frontend::IDCANCEL;
}

int ConsoleFrontEnd::messageBox(const frontend::SystemMessage& message) {
    if (!message.caption.empty())
        std::fprintf(out_, "%s: ", message.caption.c_str());
    std::fprintf(out_, "%s\n", message.text.c_str());
    switch (message.buttons) {
    case frontend::BoxButtons::Ok:
        return frontend::IDOK;
    case frontend::BoxButtons::OkCancel:
        return ask("ok", "cancel") ? frontend::IDOK : frontend::IDCANCEL;
    case frontend::BoxButtons::RetryCancel:
        return ask("retry", "cancel") ? frontend::IDRETRY : frontend::IDCANCEL;
    default:
        return ask("yes", "no") ? frontend::IDYES : frontend::IDNO;
    }
}

} // namespace shell
