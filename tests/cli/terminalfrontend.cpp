// zentrikctl's front-end: messages as text, questions on the terminal, --yes.
#include <gtest/gtest.h>
#include <sstream>

#include "cli/terminalfrontend.h"

namespace {

using frontend::BoxButtons;
using frontend::BoxIcon;

// The streams are declared before `ui` so they are built first; `ui` is handed references to them
// in the constructor, and the reverse order would pass it unconstructed streams.
struct Terminal {
    explicit Terminal(bool yes, const std::string& typed = "") : in(typed), ui(yes, in, out, err) {}
    std::istringstream in;
    std::ostringstream out, err;
    cli::TerminalFrontEnd ui;
};

TEST(TerminalFrontEnd, MessagesArePrintedAsPlainLines) {
    Terminal t(false);
    frontend::SkinnedMessage m;
    // The leading "\n\r" is dropped and secondText gets a line of its own; both go to standard
    // output.
    m.text = "\n\rThe Velmo Hard Drive Write Protect is ON! Please DISABLE it before proceed.";
    m.secondText = "Please unplug the Velmo Drive, reconnect it and try again.";
    EXPECT_EQ(t.ui.showMessage(m), frontend::IDOK);
    EXPECT_EQ(t.out.str(),
              "The Velmo Hard Drive Write Protect is ON! Please DISABLE it before "
              "proceed.\nPlease unplug the Velmo Drive, reconnect it and try again.\n");

    // A system message with the error icon goes to standard error with the program's prefix, and
    // standard output gets nothing more.
    frontend::SystemMessage error{"Format Fail, Please unplug", "Zentrik - Format FAIL",
                                  BoxIcon::Error, BoxButtons::Ok};
    EXPECT_EQ(t.ui.messageBox(error), frontend::IDOK);
    EXPECT_EQ(t.err.str(), "zentrikctl: Format Fail, Please unplug\n");

    // A refusal (the error icon) is an error as well.
    frontend::SkinnedMessage refusal;
    refusal.text = "Device is in WRITE-PROTECT mode! Format Disk is NOT ALLOWED.";
    refusal.iconBitmap = 442;
    // Only standard error is checked: the refusal is appended there after the earlier error line.
    t.ui.showMessage(refusal);
    EXPECT_EQ(t.err.str(), "zentrikctl: Format Fail, Please unplug\nzentrikctl: Device is in "
                           "WRITE-PROTECT mode! Format Disk is NOT ALLOWED.\n");
}

// Progress: the share done and, for a step of known length, the time taken and the estimate;
// on a terminal one line rewritten, else a line per tenth of the way.
TEST(TerminalFrontEnd, ProgressShowsTimeAndEstimate) {
    struct Case {
        frontend::Progress report;
        std::string text;
    };
    // The share is printed as a whole percentage (0.12 gives 12%). Seconds are shown as m:ss, so
    // 108 gives 1:48 and 900 gives 15:00. A zero estimate leaves out the time part, and a negative
    // share leaves only the step's name.
    const Case cases[] = {
        {{"Formatting the zone", 0.5, 0, 0}, "Formatting the zone 50%"},
        {{"Erasing", 0.12, 108, 900}, "Erasing 12%, 1:48 of about 15:00"},
        {{"Erasing", 0.0, 5, 900}, "Erasing 0%, 0:05 of about 15:00"},
        {{"Copying", -1.0, 0, 0}, "Copying"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::progressText(c.report), c.text);
    }
    Terminal logged(false);
    // Twenty-one reports, one per twentieth of the way, when progress is not shown in place; only
    // the eleven that reach a new tenth (0%, 10%, ... 100%) are written, and the 5%, 15%, ...
    // reports print nothing.
    for (std::uint32_t second = 0; second <= 20; ++second) {
        logged.ui.progress({"Writing", second / 20.0, second, 0});
    }
    EXPECT_EQ(logged.err.str(), "Writing 0%\nWriting 10%\nWriting 20%\nWriting 30%\nWriting "
                                "40%\nWriting 50%\nWriting 60%\nWriting 70%\nWriting 80%\n"
                                "Writing 90%\nWriting 100%\n");
    Terminal shown(false);
    // In place, each report starts with a carriage return and ESC [K, which clears the rest of the
    // line, so one line is rewritten.
    shown.ui.setProgressInPlace(true);
    shown.ui.progress({"Erasing", 0.0, 1, 900});
    shown.ui.progress({"Erasing", 0.0, 2, 900});
    frontend::SkinnedMessage done;
    done.text = "Restored.";
    // The message ends the progress line with a newline on standard error before the message
    // itself goes to standard output.
    shown.ui.showMessage(done);
    EXPECT_EQ(shown.err.str(),
              "\r\033[KErasing 0%, 0:01 of about 15:00\r\033[KErasing 0%, 0:02 of about 15:00\n");
    EXPECT_EQ(shown.out.str(), "Restored.\n");
}

TEST(TerminalFrontEnd, QuestionsTakeTheTypedAnswer) {
    struct Case {
        bool yes;
        std::string typed;
        BoxButtons buttons;
        int expected;
    };
    // "y" or "yes" in any case is yes. An empty line, end of input or any other word gives the
    // refusing button: No for YesNo, Cancel for OkCancel. With --yes the first button (Yes, OK or
    // Retry) is taken without reading, so typed text is ignored.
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
        // The question text reaches standard output in every case, even when --yes answers it.
        EXPECT_NE(t.out.str().find("Format will erase all your data !"), std::string::npos);
    }
}

TEST(TerminalFrontEnd, TwoButtonSkinnedMessageIsAQuestion) {
    frontend::SkinnedMessage m;
    // singleButton false turns the message into an OK/Cancel question; "no" gives IDCANCEL and
    // --yes gives IDOK. The embedded "\n\r" is printed as a plain newline.
    m.text = "To Create Boot Disc, you need to be in Public Partition.\n\rLog Off now?";
    m.singleButton = false;
    Terminal no(false, "no\n");
    EXPECT_EQ(no.ui.showMessage(m), frontend::IDCANCEL);
    EXPECT_NE(no.out.str().find("Partition.\nLog Off now?"), std::string::npos) << no.out.str();
    Terminal yes(true);
    EXPECT_EQ(yes.ui.showMessage(m), frontend::IDOK);
    Terminal licence(false, "y\n");
    // The licence question also takes the typed answer; end of input counts as not accepted.
    EXPECT_TRUE(licence.ui.acceptFreeDosLicence());
    Terminal refused(false, "");
    EXPECT_FALSE(refused.ui.acceptFreeDosLicence());
}

} // namespace
