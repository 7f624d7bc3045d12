/*
 * Looks up the program's interface texts by numeric id in a constant table sorted by id. find does
 * a binary search over that table, and loadString and hasString are built on it. allStrings
 * exposes the whole table. The texts are string literals, so every pointer handed out stays valid
 * for the life of the program.
 */
#include "resources/strings.h"

#include <algorithm>
#include <iterator>

namespace resources {
namespace {

// Kept sorted by id: loadString searches it by halves. Texts are byte-exact, including the
// "\n\r" line starts some messages carry and their spelling.
constexpr StringEntry kStrings[] = {
    {101, "&About Zentrik..."},
    {458, "Install Corvane Velmo Drive Zentrik application?"},
    {459, "Please insert \r\n'Corvane Velmo Drive CD' into your CD-ROM drive."},
    {460, "The Corvane Zentrik is removed from your system."},
    {461, "Some files of the Corvane Zentrik software cannot be removed. You may remove them "
          "manually."},
    {462, "The Corvane Zentrik is installed in your system."},
    {463, "Installation Failed, zentrik is executed without installed."},
    {464, "Latest zentrik detected, Please exit the existing zentrik and run this again"},
    {465, "Insufficient Privilege, Please copy zentrik to Local and run."},
    {466, "Your installed Zentrik utility is outdated. Do you want to replace it?"},
    {467, "Re-install Zentrik Failed, Zentrik is NOT UPDATED."},
    {468, "Your new and comfirm password do not match !"},
    {469, "Please ensure these entries are the same."},
    {470, "\n\rNo Password is entered !"},
    {471, "Are you sure?"},
    {472, "The minimum size for Secure zone is 16MB, it will be adjusted to 16MB.\r\n\r\nDo you "
          "want to continue?"},
    {474, "Resizing your velmo drive partition will erase all data !"},
    {475, "Format will erase all your data !"},
    {476, "RESTORE FACTORY DEFAULT will erase all your data !"},
    {477, "To Create Boot Disc, you need to be in Public Partition.\n\rLog Off now to Create Boot "
          "Disk?"},
    {478, "\n\rUser Manual information is not found !"},
    {479, "Device is in WRITE-PROTECT mode! Change Password is NOT ALLOWED."},
    {480, "Device is in WRITE-PROTECT mode! Manage Partition is NOT ALLOWED."},
    {481, "Device is in WRITE-PROTECT mode! Manage Partition is NOT ALLOWED."},
    {482, "Device is in WRITE-PROTECT mode! Format Disk is NOT ALLOWED."},
    {483, "Device is in WRITE-PROTECT mode! Create Boot Disc is NOT ALLOWED."},
    {484, "Unable to eject Velmo Drive. Please ensure all programs that accesses the Velmo Drive "
          "are closed and then try again."},
    {485, "Unable to locate FreeDOS files."},
    {486, "Format Fail, Please unplug the Velmo Drive, reconnect it and try again."},
    {487, "Create Boot disc Fail, Please unplug the Velmo Drive, reconnect it and try again."},
    {488, "Restore to Factory Default Fail, Please unplug the Velmo Drive, reconnect it and try "
          "again."},
    {489, "Your Velmo Hard Drive is now bootable with FREEDOS."},
    {490, "The Velmo Hard Drive is successfully formatted."},
    {491, "The Public and Secure partitions are resized."},
    {492, "The Velmo Drive is now restored to its Factory Default configuration."},
    {493, "Password has been changed."},
    {494, "The Corvane Velmo Drive can now be safely removed from the system."},
    // Drive failure texts (ShowDriveFailure).
    {495, "Please unplug the Velmo Drive, reconnect it and try again."},
    {496, "\n\rUnexpected error occurred! Please unplug your Velmo Drive, reconnect it and try "
          "again."},
    {497, "Incorrect Password !"},
    {498, "Please try again."},
    {499, "You have exceeded 5 retries !"},
    {501, "Your Velmo Drive unable to complete operation!"},
    {502, "You are not allow to logoff without login previously"},
    {503, "You have used an Incorrect version of zentrik! Please get the zentrik provided in the "
          "Corvane CDRom."},
    {504, "Your PC is unable to communicate with your Velmo Hard Drive !"},
    {505, "Please unplug the Velmo Drive, reconnect it and try again."},
    {506, "Incorrect version of Zentrik used! Please refer to the zentrik Help."},
    {507, "You can only manage partition when you login the Secure Partition !"},
    {508, "\n\rNo secure partition to erase."},
    {509, "\n\rSecure partition erasing is not allowed."},
    {510, "\n\rThe Velmo Hard Drive Write Protect is ON! Please DISABLE it before proceed."},
    {511, "OS Not Compatible for this applicaton"},
    {512, "\n\rSystem Out of memory."},
    {513, "Cannot Start Application, Please copy zentrik to local disk and run"},
    {514, "Your Velmo Hard driveis already Ejected, Please select another Target device"},
    {515, "No Velmo Hard Drive found."},
    {516, "Please select which Velmo Drive you need to access before you proceed."},
    {517, "Unable to run Zentrik from your velmo drive, Please run it from the Local disk drive."},
    {518, "There is no response from the Velmo Drive. Please unplug, reconnect and try again."},
    {519, "MUST be an INTEGER NUMBER"},
    {520, "contains ILLEGAL_CHARACTER"},
    {521, "Retrieve Old Password Hint"},
    {522, " Password"},
    {523, "New Password"},
    {524, "New Password Confirm"},
    // Texts of the notification-area menu.
    {525, "Install"},
    {526, "Uninstall"},
    {527, "Run On Startup"},
    {529, "Write Protect Drive"},
    {530, "Log off"},
    {531, "Eject"},
    {532, "Explorer"},
    {533, "Exit"},
    {535, "Drive info"},
};

// Returns a pointer to the entry with exactly this id, or null when no entry has it. If two
// entries ever shared an id, the first of them would be found.
const StringEntry* find(int id) {
    // The comparison orders an entry before the key by id, giving the first entry whose id is not
    // less than the one asked for. For example, 528 is absent, so the search lands on the entry
    // for 529.
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry& e, int key) { return e.id < key; });
    // The landing entry must match exactly. Reaching the end means the id is larger than every
    // entry, and a different id means a gap in the numbering. Both give null.
    if (it == std::end(kStrings) || it->id != id)
        return nullptr;
    // The iterator is a pointer into the static array, so the caller gets the table's own entry,
    // not a copy.
    return it;
}

} // namespace

// Returns the text for an id, falling back to an empty string for an unknown one.
const char* loadString(int id) {
    const StringEntry* entry = find(id);
    // An unknown id yields an empty string instead of null, so callers can print or append the
    // result without a check. Use hasString to tell an absent id apart.
    return entry ? entry->text : "";
}

bool hasString(int id) {
    // True only for ids present in the table. Gaps such as 473, 500, 528 and 534 give false.
    return find(id) != nullptr;
}

std::span<const StringEntry> allStrings() {
    // The span views the whole array in ascending id order, including every entry, without copying
    // any text.
    return kStrings;
}

} // namespace resources
