// zentrikctl's front-end: messages as text, questions on the terminal, --yes.
#include <gtest/gtest.h>
#include <sstream>

#include "cli/terminalfrontend.h"

namespace {

using frontend::BoxButtons;
using frontend::BoxIcon;

struct Terminal {
    explicit Terminal(bool yes, const std::string& typed = "") : in(typed), ui(yes, in, out, err) {}
    std::istringstream in;
    std::ostringstream out, err;
    cli::TerminalFrontEnd ui;
};

TEST(TerminalFrontEnd, MessagesArePrintedAsPlainLines) {
    Terminal t(false);
    frontend::SkinnedMessage m;
    m.text = "\n\rThe Velmo Hard Drive Write Protect is ON! Please DISABLE it before proceed.";
    m.secondText = "Please unplug the Velmo Drive, reconnect it and try again.";
    EXPECT_EQ(t.ui.showMessage(m), frontend::IDOK);
    EXPECT_EQ(t.out.str(),
              "The Velmo Hard Drive Write Protect is ON! Please DISABLE it before "
              "proceed.\nPlease unplug the Velmo Drive, reconnect it and try again.\n");

    frontend::SystemMessage error{"Format Fail, Please unplug", "Zentrik - Format FAIL",
                                  BoxIcon::Error, BoxButtons::Ok};
    EXPECT_EQ(t.ui.messageBox(error), frontend::IDOK);
    EXPECT_EQ(t.err.str(), "Format Fail, Please unplug\n");
}

TEST(TerminalFrontEnd, QuestionsTakeTheTypedAnswer) {
    struct Case {
        bool yes;
        std::string typed;
        BoxButtons buttons;
        int expected;
    };
    const Case cases[] = {
        {false, "y\n", BoxButtons::YesNo, frontend::IDYES},
        {false, "YES\n", BoxButtons::YesNo, frontend::IDYES},
        {false, "n\n", BoxButtons::YesNo, frontend::IDNO},
        {false, "\n", BoxButtons::YesNo, frontend::IDNO},
        {false, "", BoxButtons::YesNo, frontend::IDNO}, // no terminal: the safe answer
        {false, "sure\n", BoxButtons::OkCancel, frontend::IDCANCEL},
        {false, "y\n", BoxButtons::OkCancel, frontend::IDOK},
        {true, "", BoxButtons::YesNo, frontend::IDYES},
        {true, "n\n", BoxButtons::OkCancel, frontend::IDOK}, // --yes answers before reading
        {true, "", BoxButtons::RetryCancel, frontend::IDRETRY},
    };
    for (const Case& c : cases) {
        Terminal t(c.yes, c.typed);
        frontend::SystemMessage q{"Format will erase all your data !", "Zentrik", BoxIcon::Question,
                                  c.buttons};
        EXPECT_EQ(t.ui.messageBox(q), c.expected) << c.typed << " yes=" << c.yes;
        EXPECT_NE(t.out.str().find("Format will erase all your data !"), std::string::npos);
    }
}

TEST(TerminalFrontEnd, TwoButtonSkinnedMessageIsAQuestion) {
    frontend::SkinnedMessage m;
    m.text = "To Create Boot Disc, you need to be in Public Partition.\n\rLog Off now?";
    m.singleButton = false;
    Terminal no(false, "no\n");
    EXPECT_EQ(no.ui.showMessage(m), frontend::IDCANCEL);
    EXPECT_NE(no.out.str().find("Partition.\nLog Off now?"), std::string::npos) << no.out.str();
    Terminal yes(true);
    EXPECT_EQ(yes.ui.showMessage(m), frontend::IDOK);
    Terminal licence(false, "y\n");
    EXPECT_TRUE(licence.ui.acceptFreeDosLicence());
    Terminal refused(false, "");
    EXPECT_FALSE(refused.ui.acceptFreeDosLicence());
}

} // namespace
