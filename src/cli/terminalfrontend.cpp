#include "cli/terminalfrontend.h"

#include <cctype>
#include <istream>
#include <ostream>

namespace cli {

std::string terminalText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            continue;
        }
        out += text[i];
    }
    std::size_t a = out.find_first_not_of('\n');
    std::size_t b = out.find_last_not_of('\n');
    return a == std::string::npos ? std::string() : out.substr(a, b - a + 1);
}

TerminalFrontEnd::TerminalFrontEnd(bool yes, std::istream& in, std::ostream& out, std::ostream& err)
    : yes_(yes), in_(in), out_(out), err_(err) {}

bool TerminalFrontEnd::ask(const std::string& question) {
    out_ << question << " [y/N] " << std::flush;
    if (yes_) {
        out_ << "y (--yes)" << std::endl;
        return true;
    }
    std::string answer;
    if (!std::getline(in_, answer)) {
        out_ << std::endl;
        return false;
    }
    for (char& c : answer) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return answer == "y" || answer == "yes";
}

int TerminalFrontEnd::showMessage(const frontend::SkinnedMessage& message) {
    std::string text = terminalText(message.text);
    if (!message.secondText.empty()) {
        text += "\n" + terminalText(message.secondText);
    }
    if (message.singleButton) {
        out_ << text << std::endl;
        return frontend::IDOK;
    }
    return ask(text) ? frontend::IDOK : frontend::IDCANCEL;
}

int TerminalFrontEnd::messageBox(const frontend::SystemMessage& message) {
    std::string text = terminalText(message.text);
    switch (message.buttons) {
    case frontend::BoxButtons::Ok:
        (message.icon == frontend::BoxIcon::Error ? err_ : out_) << text << std::endl;
        return frontend::IDOK;
    case frontend::BoxButtons::OkCancel:
        return ask(text) ? frontend::IDOK : frontend::IDCANCEL;
    case frontend::BoxButtons::YesNo:
    case frontend::BoxButtons::YesNoCancel:
        return ask(text) ? frontend::IDYES : frontend::IDNO;
    case frontend::BoxButtons::RetryCancel:
        return ask(text) ? frontend::IDRETRY : frontend::IDCANCEL;
    }
    return frontend::IDCANCEL;
}

void TerminalFrontEnd::progress(const frontend::Progress& p) {
    const long mark = p.fraction >= 0 ? static_cast<long>(p.fraction * 10)
                                      : static_cast<long>(p.elapsedSeconds / 30);
    if (p.what == lastWhat_ && mark == lastMark_) {
        return;
    }
    lastWhat_ = p.what;
    lastMark_ = mark;
    err_ << p.what;
    if (p.fraction >= 0) {
        err_ << " " << static_cast<int>(p.fraction * 100 + 0.5) << "%";
    } else if (p.expectedSeconds > 0) {
        err_ << " " << p.elapsedSeconds << " s of about " << p.expectedSeconds << " s";
    }
    err_ << std::endl;
}

void TerminalFrontEnd::showTextDialog(const std::string& caption, const std::string& text) {
    out_ << caption << "\n" << terminalText(text) << std::endl;
}

bool TerminalFrontEnd::acceptFreeDosLicence() {
    return ask("The FreeDOS files come under the GNU General Public License, version 2 "
               "(/usr/share/common-licenses/GPL-2). Accept it?");
}

} // namespace cli
