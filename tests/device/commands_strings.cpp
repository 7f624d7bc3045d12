/*
 * Checks the string resource table. Chosen ids must give their exact texts, embedded \r\n and \n\r
 * included. Every message id the program shows must resolve to non-empty text. Unknown ids must
 * give false from hasString and an empty string from loadString. allStrings must return its
 * entries in strictly increasing id order.
 */
#include "resources/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StringTable, ExactTexts) {
    struct Case {
        int id;
        std::string text;
    };
    const Case cases[] = {
        {101, "&About Zentrik..."},
        {459, "Please insert \r\n'Corvane Velmo Drive CD' into your CD-ROM drive."},
        {470, "\n\rNo Password is entered !"},
        {472, "The minimum size for Secure zone is 16MB, it will be adjusted to 16MB.\r\n\r\nDo "
              "you want to continue?"},
        {477, "To Create Boot Disc, you need to be in Public Partition.\n\rLog Off now to Create "
              "Boot Disk?"},
        {486, "Format Fail, Please unplug the Velmo Drive, reconnect it and try again."},
        {514, "Your Velmo Hard driveis already Ejected, Please select another Target device"},
        {519, "MUST be an INTEGER NUMBER"},
        {520, "contains ILLEGAL_CHARACTER"},
        {522, " Password"},
        {535, "Drive info"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resources::loadString(c.id), c.text) << "string " << c.id;
}

TEST(StringTable, EveryMessageIdResolves) {
    // The numbered texts the program shows: install and start-up, drive checks, questions,
    // outcome reports, failure kinds, entry checks and the notification menu.
    for (int id = 458; id <= 535; ++id) {
        if (id == 473 || id == 500 || id == 528 || id == 534)
            continue; // numbers the program never uses
        // Both checks are needed, because an id could exist with empty text.
        EXPECT_TRUE(resources::hasString(id)) << "string " << id;
        EXPECT_NE(std::string(resources::loadString(id)), "") << "string " << id;
    }
    EXPECT_TRUE(resources::hasString(101));
}

TEST(StringTable, UnknownIdsGiveEmptyText) {
    // The list covers the neighbours of the known ids, 100 and 102 around 101 and 457 and 536
    // around 458 to 535, plus two of the unused numbers inside that range, 473 and 500.
    for (int id : {-1, 0, 100, 102, 457, 473, 500, 536, 537, 99999}) {
        EXPECT_FALSE(resources::hasString(id)) << id;
        EXPECT_STREQ(resources::loadString(id), "") << id;
    }
}

TEST(StringTable, SortedAndUnique) {
    auto all = resources::allStrings();
    ASSERT_FALSE(all.empty());
    // An id that strictly increases from one entry to the next proves both the order and the
    // absence of duplicates.
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].id, all[i].id) << "entry " << i;
}

} // namespace
