/*
 * Renders the front-end's messages, questions, progress and text dialogs as terminal text. Results
 * go to out_, while errors, warnings and progress go to err_. In JSON mode, single-button
 * messages, OK boxes and text dialogs are collected in said_ instead of being printed, and
 * questions go to err_ so standard output is left for the JSON. Output paths other than progress
 * first call endProgressLine, so an open in-place progress line is ended before other text
 * appears. Questions are answered yes at once with --yes, or else read as one line from in_.
 */
#include "cli/terminalfrontend.h"

#include <cctype>
#include <cstdint>
#include <istream>
#include <ostream>

namespace cli {

namespace {
// The icon the windows put on refusals and failures.
constexpr int kErrorIconBitmap = 442;
} // namespace

// Every carriage return is dropped, then newlines are trimmed from both ends while inner ones
// stay: "\r\nOne\r\n\r\n" becomes "One", and text made only of newlines becomes empty.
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
    endProgressLine();
    std::ostream& shown = json_ ? err_ : out_;
    shown << question << " [y/N] " << std::flush;
    // With --yes the automatic answer is printed so the transcript shows it, and no input is read.
    if (yes_) {
        shown << "y (--yes)" << std::endl;
        return true;
    }
    std::string answer;
    // End of input counts as no.
    if (!std::getline(in_, answer)) {
        shown << std::endl;
        return false;
    }
    for (char& c : answer) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Only "y" or "yes", in any case, is yes; an empty line is no, as the [y/N] default says.
    return answer == "y" || answer == "yes";
}

int TerminalFrontEnd::showMessage(const frontend::SkinnedMessage& message) {
    endProgressLine();
    std::string text = terminalText(message.text);
    if (!message.secondText.empty()) {
        text += "\n" + terminalText(message.secondText);
    }
    if (message.singleButton) {
        // Refusals and failures (the windows' error icon) are errors; the rest are results.
        if (json_) {
            said_.push_back({message.iconBitmap == kErrorIconBitmap, text});
        } else if (message.iconBitmap == kErrorIconBitmap) {
            err_ << "zentrikctl: " << text << std::endl;
        } else {
            out_ << text << std::endl;
        }
        return frontend::IDOK;
    }
    // A two-button message becomes a y/N question: yes gives IDOK, anything else gives IDCANCEL.
    return ask(text) ? frontend::IDOK : frontend::IDCANCEL;
}

int TerminalFrontEnd::messageBox(const frontend::SystemMessage& message) {
    endProgressLine();
    std::string text = terminalText(message.text);
    // Every question box maps yes to its first button and no to its second, so YesNoCancel never
    // returns IDCANCEL.
    switch (message.buttons) {
    case frontend::BoxButtons::Ok:
        if (json_) {
            said_.push_back({message.icon == frontend::BoxIcon::Error, text});
        } else if (message.icon == frontend::BoxIcon::Error) {
            err_ << "zentrikctl: " << text << std::endl;
        } else {
            out_ << text << std::endl;
        }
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

namespace {
std::string minutesAndSeconds(std::uint32_t seconds) {
    const std::string ss = std::to_string(seconds % 60);
    // The seconds are padded to two digits, so 125 seconds becomes "2:05".
    return std::to_string(seconds / 60) + ":" + (ss.size() < 2 ? "0" + ss : ss);
}
} // namespace

std::string progressText(const frontend::Progress& p) {
    std::string text = p.what;
    if (p.fraction >= 0) {
        // A negative fraction means the share is unknown and is left out; otherwise it is rounded
        // to a percent, so 0.426 gives 43%.
        text += " " + std::to_string(static_cast<int>(p.fraction * 100 + 0.5)) + "%";
    }
    // The time part appears only when an expected time is known, after ", " if a percent was
    // printed and after a space if not.
    if (p.expectedSeconds > 0) {
        text += (p.fraction >= 0 ? ", " : " ") + minutesAndSeconds(p.elapsedSeconds) +
                " of about " + minutesAndSeconds(p.expectedSeconds);
    }
    return text;
}

void TerminalFrontEnd::endProgressLine() {
    if (progressLineOpen_) {
        err_ << std::endl;
        progressLineOpen_ = false;
    }
}

void TerminalFrontEnd::progress(const frontend::Progress& p) {
    if (progressInPlace_) {
        // The line is rewritten at every report: the time moves on even where the share does
        // not (a secure erase reports once a second).
        if (progressLineOpen_ && p.what != lastWhat_) {
            endProgressLine();
        }
        lastWhat_ = p.what;
        // "\r\033[K" returns to the start of the line and clears it, so each report overwrites the
        // last one.
        err_ << "\r\033[K" << progressText(p) << std::flush;
        progressLineOpen_ = true;
        return;
    }
    // Not a terminal: a line when the step changes and then every tenth of the way (or every
    // half minute where only the time is known), so a log of a long step stays readable.
    const long mark = p.fraction >= 0 ? static_cast<long>(p.fraction * 10)
                                      : static_cast<long>(p.elapsedSeconds / 30);
    if (p.what == lastWhat_ && mark == lastMark_) {
        return;
    }
    lastWhat_ = p.what;
    lastMark_ = mark;
    err_ << progressText(p) << std::endl;
}

void TerminalFrontEnd::filesNotCopied(const std::vector<std::string>& paths) {
    endProgressLine();
    for (const std::string& path : paths) {
        err_ << "zentrikctl: warning: " << path << " could not be copied to the drive" << std::endl;
    }
}

void TerminalFrontEnd::showTextDialog(const std::string& caption, const std::string& text) {
    endProgressLine();
    if (json_) {
        // In JSON mode the dialog is recorded as a non-error, with its caption as the first line
        // of the text.
        said_.push_back({false, caption + "\n" + terminalText(text)});
        return;
    }
    out_ << caption << "\n" << terminalText(text) << std::endl;
}

bool TerminalFrontEnd::acceptFreeDosLicence() {
    return ask("The FreeDOS files come under the GNU General Public License, version 2 "
               "(/usr/share/common-licenses/GPL-2). Accept it?");
}

} // namespace cli
