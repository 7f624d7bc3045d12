#pragma once
// The front-end of zentrikctl: messages are printed as text (errors on standard error),
// questions are asked on the terminal, and with --yes every question takes its first button.
#include <iosfwd>
#include <string>
#include <vector>

#include "frontend/frontend.h"

namespace cli {

class TerminalFrontEnd : public frontend::FrontEnd {
public:
    TerminalFrontEnd(bool yes, std::istream& in, std::ostream& out, std::ostream& err);
    ~TerminalFrontEnd() override { endProgressLine(); }

    int showMessage(const frontend::SkinnedMessage& message) override;
    int messageBox(const frontend::SystemMessage& message) override;
    void progress(const frontend::Progress& progress) override;
    void filesNotCopied(const std::vector<std::string>& paths) override;
    void showTextDialog(const std::string& caption, const std::string& text) override;
    bool acceptFreeDosLicence() override;

    // Progress goes to a terminal: one line rewritten in place instead of a line per tenth.
    void setProgressInPlace(bool inPlace) { progressInPlace_ = inPlace; }
    // --json: messages are kept for the command's JSON result instead of printed, and
    // questions are asked on standard error, so that standard output holds the JSON alone.
    struct Said {
        bool error = false;
        std::string text;
    };
    void setJson(bool json) { json_ = json; }
    const std::vector<Said>& said() const { return said_; }

private:
    // True for the first button: --yes, or "y"/"yes" typed; end of input answers the second.
    bool ask(const std::string& question);
    // Ends a progress line being rewritten, before anything else is printed.
    void endProgressLine();

    bool yes_;
    // Progress prints a line when the step changes and then every tenth of the way (or every
    // half minute where only the time is known), so a log of a long step stays readable.
    std::string lastWhat_;
    long lastMark_ = -1;
    bool progressInPlace_ = false;
    bool json_ = false;
    std::vector<Said> said_;
    bool progressLineOpen_ = false;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
};

// One progress report as text: the step, the share done, the time taken and, where the step's
// length is known, about how long it has left ("Erasing ... 12%, 1:48 of about 15:00").
std::string progressText(const frontend::Progress& progress);

// The program's message texts carry Windows line breaks and leading "\n\r"; on a terminal they
// are plain lines.
std::string terminalText(const std::string& text);

} // namespace cli
