#pragma once
// What each operation's outcome says: the tabbed dialog's information texts and message boxes,
// and the main window's string-table messages (0 where it has none).
#include <string>

#include "operations/operation.h"

namespace operations {

struct OutcomeTexts {
    std::string success;
    std::string failure;
    std::string failureBox; // empty: no message box
    std::string failureCaption;
    int mainWindowSuccess = 0;
    int mainWindowFailure = 0;
};

OutcomeTexts outcomeTexts(Operation op);

// Added to an operation's success text when the drive did the work but could not write out its
// cache afterwards.
inline constexpr const char* kFlushFailedNote =
    ", but the drive could not write out its cache. Eject the drive before you unplug it.";

// The drive is held by another run or other programs have files open on it.
inline constexpr const char* kDriveInUse =
    "The Velmo Drive is in use. Please close all programs that access it and try again.";

} // namespace operations
