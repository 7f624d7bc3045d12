// Password and hint entry: the character rules, the tabbed dialog's panels and the main
// window's form checks, and what reaches the Login and ChangePassword blocks.
#include "operations/passwordentry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/scriptedfrontend.h"

namespace {

using operations::EntryFault;
using testsupport::ScriptedFrontEnd;

// Reads a 16-bit value low byte first: bytes {14, 0} give 14. The tests read the block's length at
// offset 0 and its flag at offset 4 this way.
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}

// One row: the text, the mode handed to checkCharacters, and the fault that must come back.
struct CharacterCase {
    const char* text;
    int mode;
    EntryFault expected;
};

// The rows show how each mode behaves. Mode 3 passes only ASCII letters and digits, and an empty
// text passes too. Mode 2 reports a letter as NotInteger and any other non-digit as
// IllegalCharacter. Mode 0 checks nothing.
TEST(PasswordRules, CharacterChecksFollowTheFirstOffendingCharacter) {
    const CharacterCase cases[] = {
        {"abc123XY", 3, EntryFault::None},
        {"", 3, EntryFault::None},
        {"ab cd", 3, EntryFault::IllegalCharacter},
        {"ab-cd", 3, EntryFault::IllegalCharacter},
        {"caf\xC3\xA9", 3, EntryFault::IllegalCharacter}, // an accented letter is no ASCII letter
        {"pass!", 1, EntryFault::IllegalCharacter},       // any mode but 0 and 2 checks so
        {"12a4", 2, EntryFault::NotInteger},
        {"1-a", 2, EntryFault::IllegalCharacter},
        {"a-1", 2, EntryFault::NotInteger},
        {"2048", 2, EntryFault::None},
        {"any text, even - this!", 0, EntryFault::None},
    };
    // Each row is checked on its own, and the message names the text and mode so a failing row can
    // be told apart.
    for (const CharacterCase& c : cases) {
        EXPECT_EQ(operations::checkCharacters(c.text, c.mode), c.expected)
            << "'" << c.text << "' mode " << c.mode;
    }
}

TEST(PasswordRules, ReadEntryRefusesWithTheSkinnedMessageAndCheckEntryWithAWarningBox) {
    // The scripted front end records every output in order. events() holds them all, messages()
    // only the skinned ones and boxes() only the system boxes, so the three refusals below make 3
    // events: 2 messages and 1 box.
    ScriptedFrontEnd ui;
    EXPECT_FALSE(operations::ReadEntry(ui, "my pass", "Password", 3).has_value());
    EXPECT_FALSE(operations::ReadEntry(ui, "12x", "Size", 2).has_value());
    EXPECT_FALSE(operations::CheckEntry(ui, "a-b", " Password", 3));
    ASSERT_EQ(ui.events().size(), 3u);
    // The label goes into the text unchanged, followed by two spaces. A label that starts with a
    // space keeps it, as the CheckEntry box below shows.
    EXPECT_EQ(ui.messages()[0].text, "Password  contains ILLEGAL_CHARACTER");
    EXPECT_EQ(ui.messages()[0].titleBitmap, 428);
    EXPECT_EQ(ui.messages()[0].iconBitmap, 442);
    EXPECT_EQ(ui.messages()[1].text, "Size  MUST be an INTEGER NUMBER");
    EXPECT_EQ(ui.boxes()[0].text, " Password  contains ILLEGAL_CHARACTER");
    EXPECT_EQ(ui.boxes()[0].icon, frontend::BoxIcon::Warning);
    // CheckEntry's warning box carries no caption.
    EXPECT_EQ(ui.boxes()[0].caption, "");

    // A field is read at most 40 characters long.
    const std::string longHint(60, 'h');
    // Mode 0 lets the 60 characters through the character check, and the 40-character cut still
    // applies.
    EXPECT_EQ(operations::ReadEntry(ui, longHint, "Hint", 0)->size(), 40u);
}

// One row. An answer of 0 queues no reply. A null `sent` marks a refused row whose block is not
// inspected.
struct LoginPanelCase {
    const char* password;
    int answer; // to the empty-password question
    int result;
    const char* sent; // 8 bytes at 6..13
};

TEST(PasswordPanels, LoginBlockFromThePanel) {
    const LoginPanelCase cases[] = {
        {"Abcd1234", 0, 0, "Abcd1234"},
        {"abc", 0, 0, "abc\0\0\0\0\0"},
        {"", frontend::IDYES, 0, "\0\0\0\0\0\0\0\0"},
        {"", frontend::IDNO, -1, nullptr},
        {"ab-cd", 0, -1, nullptr},
    };
    for (const LoginPanelCase& c : cases) {
        // Each row gets a fresh front end, so boxes() holds only this row's question.
        ScriptedFrontEnd ui;
        ui.panel.password = c.password;
        // A reply is queued only for the rows where the empty-password question is expected.
        if (c.answer != 0) {
            ui.queueAnswer(c.answer);
        }
        // The block starts zeroed, so the padding after a short password reads as zero bytes.
        device::ControlBlock block{};
        ASSERT_EQ(operations::buildLoginBlockFromPanel(ui, ui.panel, block), c.result)
            << c.password;
        if (c.sent == nullptr) {
            continue;
        }
        // The length 14 ends where the 8 password bytes at 6..13 end.
        EXPECT_EQ(le16(block), 14);
        EXPECT_EQ(le16(block + 4), 2) << "the password-present flag is always set";
        EXPECT_EQ(std::memcmp(block + 6, c.sent, 8), 0) << c.password;
        // Only an empty password raises the question, and the box records its text and caption.
        if (std::strlen(c.password) == 0) {
            ASSERT_EQ(ui.boxes().size(), 1u);
            EXPECT_EQ(ui.boxes()[0].text, "N0 Password Entered, Continue ? ");
            EXPECT_EQ(ui.boxes()[0].caption, "Zentrik - No Data entry Detected");
        }
    }
}

// The panel's second to fourth fields are taken as the old password, the new one and its
// confirmation, as the expected bytes show.
TEST(PasswordPanels, ChangePasswordBlockComparesOnlyWhatTheBlockCarries) {
    {
        ScriptedFrontEnd ui;
        ui.panel = {"", "old1", "abc", "abd", "", 0};
        device::ControlBlock block{};
        EXPECT_EQ(operations::buildChangePasswordBlockFromPanel(ui, ui.panel, block), -1);
        ASSERT_EQ(ui.boxes().size(), 1u);
        EXPECT_EQ(ui.boxes()[0].text, "Please ensure the 2 Password entry are equal");
        EXPECT_EQ(ui.boxes()[0].caption, "Zentrik - Password Error");
        // A refusal leaves the zeroed block as it was, length byte included.
        EXPECT_EQ(block[0], 0) << "nothing built";
    }
    {
        // Only the first 8 characters take part; an empty hint still counts its 40 bytes.
        ScriptedFrontEnd ui;
        // The two entries differ only in their ninth character, so the 8-byte comparison finds
        // them equal.
        ui.panel = {"", "old1", "abcdefghX", "abcdefghY", "", 0};
        device::ControlBlock block{};
        ASSERT_EQ(operations::buildChangePasswordBlockFromPanel(ui, ui.panel, block), 0);
        // 62 = 6 header bytes + 8 old + 8 new + 40 hint.
        EXPECT_EQ(le16(block), 62);
        // The old password sits at 6..13 and the new one at 14..21. The 40 zero bytes at 22..61
        // are the empty hint.
        EXPECT_EQ(std::memcmp(block + 6, "old1\0\0\0\0", 8), 0);
        EXPECT_EQ(std::memcmp(block + 14, "abcdefgh", 8), 0);
        for (int i = 22; i < 62; ++i) {
            EXPECT_EQ(block[i], 0) << i;
        }
    }
    {
        ScriptedFrontEnd ui;
        // The old password is checked first, so its space refuses the block under the label "Old
        // Password".
        ui.panel = {"", "old 1", "new1", "new1", "", 0};
        device::ControlBlock block{};
        EXPECT_EQ(operations::buildChangePasswordBlockFromPanel(ui, ui.panel, block), -1);
        EXPECT_EQ(ui.texts().front(), "Old Password  contains ILLEGAL_CHARACTER");
    }
}

TEST(PasswordForms, LoginFormChecks) {
    {
        ScriptedFrontEnd ui;
        // Cancelling the empty-password question makes acceptLoginForm return false.
        ui.queueAnswer(frontend::IDCANCEL);
        frontend::LoginForm form;
        EXPECT_FALSE(operations::acceptLoginForm(ui, form)) << "No keeps the form open";
        EXPECT_EQ(ui.texts().front(), "\n\rNo Password is entered !|Are you sure?");
        EXPECT_EQ(ui.messages().front().titleBitmap, 375);
    }
    {
        ScriptedFrontEnd ui;
        // The password fails the character check, and the form's password field is cleared.
        frontend::LoginForm form{"se cret", ""};
        EXPECT_FALSE(operations::acceptLoginForm(ui, form));
        EXPECT_EQ(form.password, "") << "a refused password is emptied";
        EXPECT_EQ(ui.texts().front(), " Password  contains ILLEGAL_CHARACTER");
    }
    {
        ScriptedFrontEnd ui;
        // A valid password is accepted without any message or box.
        frontend::LoginForm form{"secret1", ""};
        EXPECT_TRUE(operations::acceptLoginForm(ui, form));
        EXPECT_TRUE(ui.events().empty());
    }
}

// The main window's form compares whole strings, so the row that the panel would accept on its
// first 8 characters is refused here.
TEST(PasswordForms, ChangePasswordFormComparesWholeStrings) {
    struct Case {
        frontend::ChangePasswordForm form;
        bool accepted;
        const char* firstText;
    };
    const Case cases[] = {
        {{"old", "abcdefghX", "abcdefghY", "", ""},
         false,
         "Your new and comfirm password do not match !|Please ensure these entries are the "
         "same."},
        {{"o-ld", "new1", "new1", "", ""}, false, " Password  contains ILLEGAL_CHARACTER"},
        {{"old", "ne w", "ne w", "", ""}, false, "New Password  contains ILLEGAL_CHARACTER"},
        {{"old", "new1", "new1", "any hint at all!", ""}, true, nullptr},
    };
    for (const Case& c : cases) {
        ScriptedFrontEnd ui;
        // A copy, since acceptChangePasswordForm takes the form to work on.
        frontend::ChangePasswordForm form = c.form;
        EXPECT_EQ(operations::acceptChangePasswordForm(ui, form), c.accepted);
        // A null firstText means the form must pass without any text shown.
        if (c.firstText != nullptr) {
            ASSERT_FALSE(ui.texts().empty());
            EXPECT_EQ(ui.texts().front(), c.firstText);
        } else {
            EXPECT_TRUE(ui.texts().empty());
        }
    }
}

} // namespace
