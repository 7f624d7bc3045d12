/*
 * Checks how a drive failure kind becomes a message. driveFailureText maps the kind to one or two
 * string ids. ShowDriveFailure shows them as one skinned message with fixed title and icon bitmaps
 * and a single button, through the front end passed in. Kinds without their own text get the
 * unexpected-error text followed by the unplug line. RecordingFrontEnd records every message and
 * progress report and answers questions from a queue, with a settable default once the queue is
 * empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "device/commands.h"
#include "device/drivefailure.h"
#include "frontend/recordingfrontend.h"
#include "resources/strings.h"

namespace {

// The second line shared by kinds 2, 3 and 7 and by every kind that has no text of its own.
const std::string kUnplug = "Please unplug the Velmo Drive, reconnect it and try again.";

TEST(DriveFailure, EveryKindShowsItsLines) {
    struct Case {
        int kind;
        std::string first;
        std::string second; // empty: one-line message
    };
    const Case cases[] = {
        {1, "Incorrect Password !", "Please try again."},
        {2, "You have exceeded 5 retries !", kUnplug},
        {3, "Your Velmo Drive unable to complete operation!", kUnplug},
        {4, "You are not allow to logoff without login previously", ""},
        {6,
         "You have used an Incorrect version of zentrik! Please get the zentrik provided in the "
         "Corvane CDRom.",
         ""},
        {7, "Your PC is unable to communicate with your Velmo Hard Drive !", kUnplug},
        {8, "Incorrect version of Zentrik used! Please refer to the zentrik Help.", ""},
        {9, "You can only manage partition when you login the Secure Partition !", ""},
        {10, "\n\rNo secure partition to erase.", ""},
        {11, "\n\rSecure partition erasing is not allowed.", ""},
        {16, "\n\rThe Velmo Hard Drive Write Protect is ON! Please DISABLE it before proceed.", ""},
    };
    const std::string unexpected = "\n\rUnexpected error occurred! Please unplug your Velmo Drive, "
                                   "reconnect it and try again.";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Kinds 0, 5, 12 to 15, 17, 255 and -1 have no text of their own, and all of them fall back to
    // the unexpected-error pair.
    for (int kind : {0, 5, 12, 13, 14, 15, 17, 255, -1})
        all.push_back({kind, unexpected, kUnplug});

    for (const Case& c : all) {
        frontend::RecordingFrontEnd ui;
        device::ShowDriveFailure(ui, c.kind);
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        // Each kind produces exactly one skinned message and no system message box.
        ASSERT_EQ(ui.messages().size(), 1u);
        const frontend::SkinnedMessage m = ui.messages()[0];
        EXPECT_EQ(m.text, c.first);
        EXPECT_EQ(m.secondText, c.second);
        EXPECT_EQ(m.titleBitmap, 428);
        EXPECT_EQ(m.iconBitmap, 442);
        EXPECT_TRUE(m.singleButton);
        EXPECT_TRUE(ui.boxes().empty());
    }
}

TEST(DriveFailure, EveryKindUsesStringsThatExist) {
    // Every kind from -1 to 256 must map to string ids that the table holds. A second id of 0
    // means the message has one line, so that id is not looked up.
    for (int kind = -1; kind <= 256; ++kind) {
        device::DriveFailureText ids = device::driveFailureText(kind);
        EXPECT_TRUE(resources::hasString(ids.first)) << "kind " << kind;
        if (ids.second != 0) {
            EXPECT_TRUE(resources::hasString(ids.second)) << "kind " << kind;
        }
    }
}

// showMessage and messageBox alike take queued answers first in, first out, while progress reports
// take none. Once the queue is empty, showMessage returns IDOK; after setDefaultAnswer(IDNO),
// messageBox returns IDNO.
TEST(RecordingFrontEnd, AnswersInOrderThenTheDefault) {
    frontend::RecordingFrontEnd ui;
    ui.queueAnswer(frontend::IDCANCEL);
    ui.queueAnswer(frontend::IDYES);
    frontend::SkinnedMessage question;
    question.text = "first";
    question.singleButton = false;
    frontend::SystemMessage box;
    box.text = "second";
    frontend::Progress step;
    step.what = "between";
    EXPECT_EQ(ui.showMessage(question), frontend::IDCANCEL);
    ui.progress(step); // takes no answer
    EXPECT_EQ(ui.messageBox(box), frontend::IDYES);
    EXPECT_EQ(ui.showMessage(question), frontend::IDOK);
    ui.setDefaultAnswer(frontend::IDNO);
    EXPECT_EQ(ui.messageBox(box), frontend::IDNO);

    // events() records all five calls in order, progress included, while texts() lists only the
    // four message texts and progressReports() only the one report.
    ASSERT_EQ(ui.events().size(), 5u);
    EXPECT_EQ(ui.events()[1].kind, frontend::RecordingFrontEnd::EventKind::Progress);
    EXPECT_EQ(ui.events()[1].progress.what, "between");
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"first", "second", "first", "second"}));
    EXPECT_EQ(ui.progressReports().size(), 1u);
}

} // namespace
