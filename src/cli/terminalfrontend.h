#pragma once
// The front-end of zentrikctl: messages are printed as text (errors on standard error),
// questions are asked on the terminal, and with --yes every question takes its first button.
#include <iosfwd>
#include <string>

#include "frontend/frontend.h"

namespace cli {

class TerminalFrontEnd : public frontend::FrontEnd {
public:
    TerminalFrontEnd(bool yes, std::istream& in, std::ostream& out, std::ostream& err);

    int showMessage(const frontend::SkinnedMessage& message) override;
    int messageBox(const frontend::SystemMessage& message) override;
    void progress(const frontend::Progress& progress) override;
    void showTextDialog(const std::string& caption, const std::string& text) override;
    bool acceptFreeDosLicence() override;

private:
    // True for the first button: --yes, or "y"/"yes" typed; end of input answers the second.
    bool ask(const std::string& question);

    bool yes_;
    // Progress prints a line when the step changes and then every tenth of the way (or every
    // half minute where only the time is known), so a log of a long step stays readable.
    std::string lastWhat_;
    long lastMark_ = -1;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
};

// The program's message texts carry Windows line breaks and leading "\n\r"; on a terminal they
// are plain lines.
std::string terminalText(const std::string& text);

} // namespace cli
