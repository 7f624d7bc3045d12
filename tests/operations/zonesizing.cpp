// Zone sizing: the slider's range, positions and texts, the main window's size checks, and the
// layouts both windows build (their cylinder roundings differ).
#include "operations/zonesizing.h"

#include <gtest/gtest.h>

#include "support/scriptedfrontend.h"

namespace {

using operations::SizeSlider;
using testsupport::ScriptedFrontEnd;

// A disk of exactly 20 000 MB: last sector 20000 x 2048.
constexpr std::uint32_t kDisk20000 = 20000u * 2048u;

// Reads a 32-bit value low byte first, as the control block stores it.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// setup takes the capacity in MB and sets the maximum to a fifth of it: 20000 / 5 = 4000 positions
// of 5 MB. The public size is position × total / maximum: at 2000 that is 10000 MB.
TEST(SizeSlider, RangePositionAndTexts) {
    SizeSlider slider;
    ASSERT_TRUE(slider.setup(operations::megabytes(kDisk20000)));
    EXPECT_EQ(slider.totalMb, 20000u);
    EXPECT_EQ(slider.maximum, 4000u);
    EXPECT_EQ(slider.minimum, 2u);

    slider.moveTo(2000);
    EXPECT_EQ(slider.publicText(), "Public Size: 10000 MB");
    EXPECT_EQ(slider.secureText(), "Secure Size: 10000 MB");
    // The password fields stay enabled only while a secure zone remains.
    EXPECT_TRUE(slider.passwordFieldsEnabled());

    slider.moveTo(4000);
    EXPECT_EQ(slider.publicText(), "Public Size: 20000 MB");
    EXPECT_EQ(slider.secureText(), "Secure Size: 0 MB");
    EXPECT_FALSE(slider.passwordFieldsEnabled());

    // moveTo clamps below the minimum of 2.
    slider.moveTo(0);
    EXPECT_EQ(slider.position, 2u) << "kept within the range";
}

TEST(SizeSlider, TextsRoundDownToFiveWhileTheLayoutKeepsTheExactSize) {
    SizeSlider slider;
    // 20004 / 5 = 4000 with the remainder dropped. The public text rounds 5006 down to 5005, and
    // the secure text is 20004 − 5005 = 14999, not a rounding of the exact secure size.
    ASSERT_TRUE(slider.setup(20004));
    slider.moveTo(1001); // 1001 x 20004 / 4000 = 5006
    EXPECT_EQ(slider.publicMb(), 5006u);
    EXPECT_EQ(slider.publicText(), "Public Size: 5005 MB");
    EXPECT_EQ(slider.secureText(), "Secure Size: 14999 MB");
}

TEST(SizeSlider, PlacedFromTheZoneShownNow) {
    SizeSlider slider;
    ASSERT_TRUE(slider.setup(20000));
    // An argument equal to the total places the slider at the maximum. Otherwise the argument is
    // taken from the total and scaled with rounding up, as the comment's 19997 shows.
    slider.place(20000);
    EXPECT_EQ(slider.position, 4000u) << "one zone: the maximum";
    slider.place(10000);
    EXPECT_EQ(slider.position, 2000u);
    slider.place(3); // ceil(19997 x 4000 / 20000) = 3999.4 -> 4000
    EXPECT_EQ(slider.position, 4000u);
}

TEST(SizeSlider, LargeDisksKeepTheirRange) {
    // Two TiB: a 16-bit maximum would wrap to a meaningless range.
    SizeSlider slider;
    // 0xFFFFFFFE >> 11 = 2097151 MB, whose maximum of 419430 positions does not fit in 16 bits.
    ASSERT_TRUE(slider.setup(0xFFFFFFFEu >> 11));
    EXPECT_EQ(slider.maximum, 2097151u / 5);
    slider.moveTo(slider.maximum / 2);
    // Each position stands for about 5 MB, so half the maximum lands within 5 MB of half the disk.
    EXPECT_NEAR(slider.publicMb(), 2097151.0 / 2, 5.0);
}

TEST(SizeSlider, InvalidCapacities) {
    // A last sector of 0 is rejected, as are 0xFFFFFFFF and anything under 5 × 2048.
    for (std::uint32_t last : {0u, 0xFFFFFFFFu, 5u * 2048u - 1}) {
        EXPECT_FALSE(operations::capacityValid(last)) << last;
    }
    EXPECT_TRUE(operations::capacityValid(kDisk20000));
    SizeSlider slider;
    ASSERT_TRUE(slider.setup(20000));
    // A failed setup leaves the earlier range in place.
    EXPECT_FALSE(slider.setup(0));
    EXPECT_EQ(slider.maximum, 4000u) << "the previous range stays";
    ScriptedFrontEnd ui;
    // The capacity error is a single system box with its own caption.
    operations::showInvalidCapacity(ui);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text,
              "Capacity detect invalid, Please plug-out and plug-out for device re-enumeration");
    EXPECT_EQ(ui.boxes()[0].caption, "Zentrik - Device Error");
}

// Both windows' layouts for a public zone of 5000 MB on a 20 000 MB disk.
TEST(ZoneLayouts, CylinderRoundingOfEachWindow) {
    ScriptedFrontEnd ui;
    SizeSlider slider;
    ASSERT_TRUE(slider.setup(20000));
    // 1000 positions × 5 MB gives a public zone of 5000 MB = 10 240 000 sectors.
    slider.moveTo(1000);
    frontend::PanelValues panel;
    panel.password = "pass1";
    panel.confirmation = "pass1";
    panel.hint = "my hint";
    device::ZoneLayout dialogLayout{};
    device::ControlBlock dialogBlock{};
    ASSERT_EQ(operations::buildSliderLayoutBlock(ui, panel, slider, false, kDisk20000, dialogLayout,
                                                 dialogBlock),
              0);
    // The dialog ends the zone at 10158 × 1008 − 1, just under 10 240 000. The size is 62 sectors
    // less than that last sector.
    EXPECT_EQ(std::uint32_t{dialogLayout.zones[0].lastSector}, 10239263u) << "rounded down";
    EXPECT_EQ(std::uint32_t{dialogLayout.sizes[0]}, 10239201u);
    // The secure zone starts 64 sectors after the public zone's last sector.
    EXPECT_EQ(std::uint32_t{dialogLayout.zones[1].firstSector}, 10239263u + 64);
    EXPECT_EQ(dialogLayout.zoneCount, 2);
    EXPECT_EQ(dialogLayout.secureFlag, 1);
    // The two-zone block is 56 bytes longer than the 62-byte one-zone block checked further down.
    EXPECT_EQ(dialogBlock[0], 118);

    device::ZoneLayout windowLayout{};
    device::ControlBlock windowBlock{};
    // A total of 20000 MB with a secure zone of 15000 MB leaves the same 5000 MB public zone as
    // above.
    ASSERT_EQ(operations::buildFormLayoutBlock(ui, 20000, 15000, kDisk20000, "pass1", "my hint",
                                               windowLayout, windowBlock),
              0);
    // The main window ends the zone at 10159 × 1008 − 1, the step just above 10 240 000.
    EXPECT_EQ(std::uint32_t{windowLayout.zones[0].lastSector}, 10240271u) << "rounded up";
    EXPECT_EQ(std::uint32_t{windowLayout.zones[1].firstSector}, 10240271u + 64);
    EXPECT_EQ(std::uint32_t{windowLayout.zones[1].lastSector}, kDisk20000);
    // The secure zone's bounds go out masked with the two halves of the password.
    const std::uint32_t half1 = le32(reinterpret_cast<const std::uint8_t*>("pass"));
    // XOR with the mask recovers the secure zone's first sector minus 63.
    EXPECT_EQ(le32(windowBlock + 62) ^ half1, 10240271u + 64 - 63);
    EXPECT_TRUE(ui.events().empty());
}

TEST(ZoneLayouts, OneZoneAtTheSliderMaximumAndForFactoryDefault) {
    ScriptedFrontEnd ui;
    SizeSlider slider;
    ASSERT_TRUE(slider.setup(20000));
    slider.moveTo(slider.maximum);
    frontend::PanelValues panel; // no password read: the fields are disabled
    // This text would fail a mode-3 check, so success shows that the disabled fields are not read.
    panel.password = "not read!";
    for (bool factory : {false, true}) {
        device::ZoneLayout layout{};
        device::ControlBlock block{};
        SizeSlider atStart = slider;
        // Factory default gives one zone even from the slider's minimum position.
        atStart.moveTo(factory ? 2 : slider.maximum);
        ASSERT_EQ(operations::buildSliderLayoutBlock(ui, panel, atStart, factory, kDisk20000,
                                                     layout, block),
                  0);
        EXPECT_EQ(layout.zoneCount, 1);
        EXPECT_EQ(std::uint32_t{layout.zones[0].lastSector}, kDisk20000);
        // As with two zones, the size is the last sector minus 62.
        EXPECT_EQ(std::uint32_t{layout.sizes[0]}, kDisk20000 - 62);
        EXPECT_EQ(block[0], 62);
    }
    EXPECT_TRUE(ui.events().empty());
}

TEST(ZoneLayouts, DialogRefusesUnequalPasswordsAndAsksForAnEmptyOne) {
    SizeSlider slider;
    ASSERT_TRUE(slider.setup(20000));
    slider.moveTo(2000);
    {
        ScriptedFrontEnd ui;
        frontend::PanelValues panel;
        panel.password = "abc";
        panel.confirmation = "abd";
        device::ZoneLayout layout{};
        device::ControlBlock block{};
        // Unequal passwords refuse the layout with one box and nothing more.
        EXPECT_EQ(
            operations::buildSliderLayoutBlock(ui, panel, slider, false, kDisk20000, layout, block),
            -1);
        EXPECT_EQ(ui.texts(), std::vector<std::string>{"Please ensure the 2 Password entry are "
                                                       "equal"});
    }
    {
        ScriptedFrontEnd ui;
        // IDNO to the empty-password question refuses the layout.
        ui.queueAnswer(frontend::IDNO);
        frontend::PanelValues panel;
        device::ZoneLayout layout{};
        device::ControlBlock block{};
        EXPECT_EQ(
            operations::buildSliderLayoutBlock(ui, panel, slider, false, kDisk20000, layout, block),
            -1);
        EXPECT_EQ(ui.texts(), std::vector<std::string>{"N0 Password Entered, Continue ? "});
        EXPECT_EQ(block[0], 0) << "nothing is left in the block";
    }
}

// A secure zone under 16 MB raises the question, and OK lifts it to 16. A public zone is silently
// held at 16 MB or more. A disk smaller than 16 MB keeps one zone.
TEST(MainWindowSizing, SixteenMegabyteRule) {
    struct Case {
        std::uint32_t total;
        std::uint32_t secureTyped;
        int answer; // to question 472; 0: no question expected
        bool accepted;
        std::uint32_t secureAfter;
    };
    // From the rows: 19984 = 20000 − 16; with a 20 MB disk the secure zone becomes 20 − 16 = 4;
    // and on a 10 MB disk the secure size drops to 0.
    const Case cases[] = {
        {20000, 10, frontend::IDOK, true, 16},
        {20000, 10, frontend::IDCANCEL, false, 10},
        {20000, 0, 0, true, 0},         // no secure zone, no password needed
        {20000, 19995, 0, true, 19984}, // public 5 MB silently becomes 16 MB
        {20000, 25000, 0, true, 19984}, // more than the disk: all but 16 MB
        {20000, 16, 0, true, 16},
        {20, 10, 0, true, 4}, // public below 16 wins, no question
        {10, 5, 0, true, 0},  // a disk below 16 MB keeps one zone
    };
    for (const Case& c : cases) {
        ScriptedFrontEnd ui;
        if (c.answer != 0) {
            ui.queueAnswer(c.answer);
        }
        frontend::SizingForm form;
        form.totalMb = c.total;
        form.secureMb = c.secureTyped;
        form.password = "pw1";
        form.confirmation = "pw1";
        EXPECT_EQ(operations::CheckSizes(ui, form), c.accepted) << c.total << "/" << c.secureTyped;
        EXPECT_EQ(form.secureMb, c.secureAfter) << c.total << "/" << c.secureTyped;
        if (c.answer != 0) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].titleBitmap, 343);
            // rfind with position 0 finds the text only at the start, so this checks a prefix.
            EXPECT_EQ(ui.messages()[0].text.rfind("The minimum size for Secure zone is 16MB", 0),
                      0u);
        } else {
            EXPECT_TRUE(ui.events().empty()) << c.total << "/" << c.secureTyped;
        }
    }
}

// The passwords are compared only while a secure zone is asked for. With secureMb 0 even a
// password with a space passes.
TEST(MainWindowSizing, PasswordsCheckedOnlyWithASecureZone) {
    ScriptedFrontEnd ui;
    frontend::SizingForm form;
    form.totalMb = 20000;
    form.secureMb = 100;
    form.password = "abc";
    form.confirmation = "abd";
    EXPECT_FALSE(operations::CheckSizes(ui, form));
    form.confirmation = "abc";
    EXPECT_TRUE(operations::CheckSizes(ui, form));
    form.secureMb = 0;
    form.password = "bad pass";
    EXPECT_TRUE(operations::CheckSizes(ui, form));
    // Only the mismatch at the start produced a text.
    EXPECT_EQ(ui.texts().size(), 1u);
}

// An 18 MiB disk (17 whole MB) in the main window: the 16 MB public minimum leaves a secure zone
// of 3537 sectors, too small for a FAT16 volume. The layout is refused before the drive hears
// of it.
TEST(ZoneLayouts, ZonesTooSmallForAVolumeAreRefused) {
    const std::uint32_t disk17 = 18 * 2048 - 1; // last sector
    ScriptedFrontEnd ui;
    device::ZoneLayout layout{};
    device::ControlBlock block{};
    // 17 MB total with 1 MB secure. The public zone is held at 16 MB, so the secure zone gets what
    // is left of the 18 MiB.
    EXPECT_EQ(operations::buildFormLayoutBlock(ui, 17, 1, disk17, "pass1", "", layout, block), -1);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_NE(ui.boxes()[0].text.find("A zone of 3537 sectors is too small"), std::string::npos)
        << ui.boxes()[0].text;
    // A refused layout leaves both the layout and the block zeroed.
    EXPECT_EQ(layout.zoneCount, 0) << "nothing is left of a refused layout";
    EXPECT_EQ(block[0], 0);
    // One zone over the same disk is a volume.
    EXPECT_EQ(operations::buildFormLayoutBlock(ui, 17, 0, disk17, "", "", layout, block), 0);
    EXPECT_EQ(layout.zoneCount, 1);
}

} // namespace
